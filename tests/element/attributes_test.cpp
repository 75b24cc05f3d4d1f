// SPDX-License-Identifier: MIT
// Names and attributes, as text and as numbers.
#include <gtest/gtest.h>

#include <QorXmlObj.h>

#include <climits>

#include "common/qor_text.h"

namespace {

// Checks how an element stores its name and attributes and converts attribute values to and from
// numbers. Each test gets a fresh element from the fixture, which releases it afterwards, so no
// attribute carries over between tests. Values are set as text or as a number and read back
// through the string, block and integer getters, which must agree. Blocks from GetName and
// GetAttribute belong to the caller and go back through QorXmlFreeString.
class Attributes : public ::testing::Test {
protected:
    IQorXMLObject* e = nullptr;
    void SetUp() override { e = CreateQorXmlObjInstance(); }
    void TearDown() override { e->Release(); }
};

TEST_F(Attributes, SetReplacesAndGetCopies) {
    e->SetAttribute(QT("x"), QT("1"));
    e->SetAttribute(QT("x"), QT("2"));
    EXPECT_EQ(e->GetAttributeString(QT("x")), QT("2"));
    QorChar* block = e->GetAttribute(QT("x"));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(QorString(block), QT("2"));
    QorXmlFreeString(block);
}

TEST_F(Attributes, MissingReadsEmptyAndZero) {
    EXPECT_EQ(e->GetAttributeString(QT("none")), QT(""));
    QorChar* block = e->GetAttribute(QT("none"));
    // A missing attribute still gives a block, holding just the terminator, and it has to be freed
    // like any other.
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[0], 0);
    QorXmlFreeString(block);
    EXPECT_EQ(e->GetAttributeInt(QT("none")), 0);
    EXPECT_EQ(e->GetAttributeInt64(QT("none")), 0);
    // Removing a name that is not there must simply return.
    e->RemoveAttribute(QT("none"));
}

TEST_F(Attributes, RemoveTakesOnlyThatName) {
    e->SetAttribute(QT("a"), QT("1"));
    // "ab" starts with "a", so a removal that matched by prefix would take it too.
    e->SetAttribute(QT("ab"), QT("2"));
    e->RemoveAttribute(QT("a"));
    EXPECT_EQ(e->GetAttributeString(QT("a")), QT(""));
    EXPECT_EQ(e->GetAttributeString(QT("ab")), QT("2"));
}

TEST_F(Attributes, KeysCompareExactly) {
    e->SetAttribute(QT("Key"), QT("1"));
    EXPECT_EQ(e->GetAttributeString(QT("key")), QT(""));
    EXPECT_EQ(e->GetAttributeString(QT("Key ")), QT(""));
    EXPECT_EQ(e->GetAttributeString(QT("Key")), QT("1"));
}

TEST_F(Attributes, NumbersAreWrittenInPlainDecimal) {
    struct Row {
        int64_t value;
        const QorChar* text;
    } rows[] = {
        {0, QT("0")}, {-5, QT("-5")}, {42, QT("42")}, {INT32_MAX, QT("2147483647")},
        {INT32_MIN, QT("-2147483648")},
    };
    for (const Row& row : rows) {
        e->SetAttributeInt(QT("n"), static_cast<int32_t>(row.value));
        EXPECT_EQ(e->GetAttributeString(QT("n")), row.text);
    }
    e->SetAttributeInt64(QT("n"), INT64_MAX);
    EXPECT_EQ(e->GetAttributeString(QT("n")), QT("9223372036854775807"));
    e->SetAttributeInt64(QT("n"), INT64_MIN);
    EXPECT_EQ(e->GetAttributeString(QT("n")), QT("-9223372036854775808"));
}

TEST_F(Attributes, NumbersAreReadLikeTheRuntimeDoes) {
    // Each width clamps to its own range: "2147483648" is one past INT32_MAX and reads as
    // 2147483647 in 32 bits but whole in 64. Reading stops at the first character that is no
    // digit, so "0x1F" gives 0.
    struct Row {
        const QorChar* text;
        int32_t as32;
        int64_t as64;
    } rows[] = {
        {QT(" 42abc"), 42, 42},
        {QT("abc"), 0, 0},
        {QT("-0012"), -12, -12},
        {QT("+7"), 7, 7},
        {QT("\t\n\v\f\r 9"), 9, 9},
        {QT("99999999999"), INT32_MAX, 99999999999LL},
        {QT("-99999999999"), INT32_MIN, -99999999999LL},
        {QT("2147483648"), INT32_MAX, 2147483648LL},
        {QT("-2147483648"), INT32_MIN, -2147483648LL},
        {QT("9223372036854775808"), INT32_MAX, INT64_MAX},
        {QT("-9223372036854775809"), INT32_MIN, INT64_MIN},
        {QT("-"), 0, 0},
        {QT("- 1"), 0, 0},
        {QT("0x1F"), 0, 0},
        {QT("\u0663"), 0, 0},  // digits of other scripts are not digits
        {QT("\u00A01"), 0, 0},  // nor is a no-break space leading white space
    };
    for (const Row& row : rows) {
        // The row is traced by its index, since its text is made of QorChar and may not print in a
        // narrow message.
        SCOPED_TRACE(testing::Message() << "row " << (&row - rows));
        e->SetAttribute(QT("n"), row.text);
        EXPECT_EQ(e->GetAttributeInt(QT("n")), row.as32);
        EXPECT_EQ(e->GetAttributeInt64(QT("n")), row.as64);
    }
}

TEST_F(Attributes, NameRoundTrips) {
    // U+1F600 lies beyond 16 bits, so it takes two units where QorChar is 16 bits wide, and both
    // must survive.
    e->SetName(QT("caf\u00E9 \U0001F600"));
    EXPECT_EQ(e->GetNameString(), QT("caf\u00E9 \U0001F600"));
    QorChar* block = e->GetName();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(QorString(block), e->GetNameString());
    QorXmlFreeString(block);
}

}  // namespace
