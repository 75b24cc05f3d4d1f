// Names and attributes, as text and as numbers.
#include <gtest/gtest.h>

#include <QorXmlObj.h>

#include <climits>

namespace {

class Attributes : public ::testing::Test {
protected:
    IQorXMLObject* e = nullptr;
    void SetUp() override { e = CreateQorXmlObjInstance(); }
    void TearDown() override { e->Release(); }
};

TEST_F(Attributes, SetReplacesAndGetCopies) {
    e->SetAttribute(u"x", u"1");
    e->SetAttribute(u"x", u"2");
    EXPECT_EQ(e->GetAttributeString(u"x"), u"2");
    QorChar* block = e->GetAttribute(u"x");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(QorString(block), u"2");
    QorXmlFreeString(block);
}

TEST_F(Attributes, MissingReadsEmptyAndZero) {
    EXPECT_EQ(e->GetAttributeString(u"none"), u"");
    QorChar* block = e->GetAttribute(u"none");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 0);
    QorXmlFreeString(block);
    EXPECT_EQ(e->GetAttributeInt(u"none"), 0);
    EXPECT_EQ(e->GetAttributeInt64(u"none"), 0);
    e->RemoveAttribute(u"none");
}

TEST_F(Attributes, RemoveTakesOnlyThatName) {
    e->SetAttribute(u"a", u"1");
    e->SetAttribute(u"ab", u"2");
    e->RemoveAttribute(u"a");
    EXPECT_EQ(e->GetAttributeString(u"a"), u"");
    EXPECT_EQ(e->GetAttributeString(u"ab"), u"2");
}

TEST_F(Attributes, KeysCompareExactly) {
    e->SetAttribute(u"Key", u"1");
    EXPECT_EQ(e->GetAttributeString(u"key"), u"");
    EXPECT_EQ(e->GetAttributeString(u"Key "), u"");
    EXPECT_EQ(e->GetAttributeString(u"Key"), u"1");
}

TEST_F(Attributes, NumbersAreWrittenInPlainDecimal) {
    struct Row {
        int64_t value;
        const char16_t* text;
    } rows[] = {
        {0, u"0"}, {-5, u"-5"}, {42, u"42"}, {INT32_MAX, u"2147483647"},
        {INT32_MIN, u"-2147483648"},
    };
    for (const Row& row : rows) {
        e->SetAttributeInt(u"n", static_cast<int32_t>(row.value));
        EXPECT_EQ(e->GetAttributeString(u"n"), row.text);
    }
    e->SetAttributeInt64(u"n", INT64_MAX);
    EXPECT_EQ(e->GetAttributeString(u"n"), u"9223372036854775807");
    e->SetAttributeInt64(u"n", INT64_MIN);
    EXPECT_EQ(e->GetAttributeString(u"n"), u"-9223372036854775808");
}

TEST_F(Attributes, NumbersAreReadLikeTheRuntimeDoes) {
    struct Row {
        const char16_t* text;
        int32_t as32;
        int64_t as64;
    } rows[] = {
        {u" 42abc", 42, 42},
        {u"abc", 0, 0},
        {u"-0012", -12, -12},
        {u"+7", 7, 7},
        {u"\t\n\v\f\r 9", 9, 9},
        {u"99999999999", INT32_MAX, 99999999999LL},
        {u"-99999999999", INT32_MIN, -99999999999LL},
        {u"2147483648", INT32_MAX, 2147483648LL},
        {u"-2147483648", INT32_MIN, -2147483648LL},
        {u"9223372036854775808", INT32_MAX, INT64_MAX},
        {u"-9223372036854775809", INT32_MIN, INT64_MIN},
        {u"-", 0, 0},
        {u"- 1", 0, 0},
        {u"0x1F", 0, 0},
        {u"\u0663", 0, 0},  // digits of other scripts are not digits
        {u"\u00A01", 0, 0},  // nor is a no-break space leading white space
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
        e->SetAttribute(u"n", row.text);
        EXPECT_EQ(e->GetAttributeInt(u"n"), row.as32);
        EXPECT_EQ(e->GetAttributeInt64(u"n"), row.as64);
    }
}

TEST_F(Attributes, NameRoundTrips) {
    e->SetName(u"caf\u00E9 \U0001F600");
    EXPECT_EQ(e->GetNameString(), u"caf\u00E9 \U0001F600");
    QorChar* block = e->GetName();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(QorString(block), e->GetNameString());
    QorXmlFreeString(block);
}

}  // namespace
