// SPDX-License-Identifier: MIT
// Words, names and attributes read out of tags in place.
#include <gtest/gtest.h>

#include "common/qor_text.h"
#include "engine/tokenizer.h"

namespace qor {
namespace {

// Runs the scanner over literal texts and checks the positions it leaves in a TokenState. Each
// test points a state at its text, lets the scanner move scanPos and mark a token from tokenStart
// to tokenEnd, both inclusive, then reads the words through TokenText or the positions directly.
// The checks climb from whitespace and single words, through name comparison, to ScanAttribute,
// whose value and case rows share CheckAttributeRows. scanFlags works both ways: the caller sets
// SCAN_NOCASE in it and the scanner answers with TOKEN_QUOTED.
TokenState StateOver(const WideChar* text, int32_t scanPos = 0, uint32_t flags = 0) {
    TokenState state;
    state.text = text;
    state.scanPos = scanPos;
    state.scanFlags = flags;
    return state;
}

TEST(Tokenizer, SkipWhitespaceLeavesAnEmptyTokenAtTheNextUnit) {
    TokenState state = StateOver(QT(" \t\r\nx"));
    EXPECT_TRUE(SkipWhitespace(state));
    EXPECT_EQ(state.scanPos, 4);
    EXPECT_EQ(state.tokenStart, 4);
    // tokenEnd is inclusive, so an empty token ends one below its start: four whitespace units are
    // passed, giving start 4 and end 3.
    EXPECT_EQ(state.tokenEnd, 3);

    TokenState atEnd = StateOver(QT("  "));
    EXPECT_FALSE(SkipWhitespace(atEnd));
    EXPECT_EQ(atEnd.scanPos, 2);
}

// Quotes are plain delimiters at this level, so '1.0' comes out as three words; the dot is no
// delimiter and stays inside the middle one. Keeping a quoted value whole is left to
// ScanAttribute.
TEST(Tokenizer, NextWordTakesDelimitersAsWordsOfTheirOwn) {
    struct Row {
        const WideChar* text;
        std::vector<WideString> words;
        const char* note;
    } rows[] = {
        {QT("  =x"), {QT("="), QT("x")}, "a delimiter after whitespace is a one-unit word"},
        {QT("xml version='1.0'?>"),
         {QT("xml"), QT("version"), QT("="), QT("'"), QT("1.0"), QT("'"), QT("?"), QT(">")},
         "every one of the delimiters ends a word"},
        {QT("a\\b;c!d"), {QT("a"), QT("\\"), QT("b"), QT(";"), QT("c"), QT("!"), QT("d")},
         "backslash, semicolon and exclamation mark delimit too"},
        {QT("\u00E9t\u00E9 \u6F22"), {QT("\u00E9t\u00E9"), QT("\u6F22")}, "non-ASCII units are word units"},
        {QT(""), {}, "no word in an empty text"},
        {QT(" \t "), {}, "no word in whitespace"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        TokenState state = StateOver(row.text);
        std::vector<WideString> words;
        while (NextWord(state)) words.push_back(TokenText(state));
        EXPECT_EQ(words, row.words);
    }
}

// The token is fixed as "meta" by one NextWord, and only the request name varies. The name counts
// up to its first delimiter, here including [ and ], so "meta[1]" is compared as "meta", while
// "metadata" and "met" fail on length.
TEST(Tokenizer, TokenEqualsStopsTheNameAtRequestDelimiters) {
    TokenState state = StateOver(QT("meta x"));
    ASSERT_TRUE(NextWord(state));
    struct Row {
        const WideChar* name;
        bool equal;
    } rows[] = {
        {QT("meta"), true},     {QT("meta[1]"), true}, {QT("meta=x"), true},
        {QT("meta/y"), true},   {QT("meta z"), true},  {QT("meta]"), true},
        {QT("metadata"), false}, {QT("met"), false},   {QT("META"), false},
        {QT(""), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(WideString(row.name)));
        EXPECT_EQ(TokenEquals(state, row.name), row.equal);
    }
    // The flag is read at comparison time, so the token found earlier needs no new scan. Length
    // still matters: "METAL" stays unequal.
    state.scanFlags |= SCAN_NOCASE;
    EXPECT_TRUE(TokenEquals(state, QT("META")));
    EXPECT_TRUE(TokenEquals(state, QT("Meta[2]")));
    EXPECT_FALSE(TokenEquals(state, QT("METAL")));
}

TEST(Tokenizer, CompareNoCaseIsExactAfterAnEqualNonAsciiUnit) {
    struct Row {
        const WideChar* a;
        const WideChar* b;
        int32_t n;
        // The exact difference, not just its sign: 'a' - 'A' is 32, and 'B' - 'C' is -1 because
        // both letters are raised before subtracting.
        int expected;
        const char* note;
    } rows[] = {
        {QT("Meta"), QT("META"), 4, 0, "ASCII letters compare raised"},
        {QT("\u00E9a"), QT("\u00E9A"), 2, 'a' - 'A', "after an equal unit above U+007F the case counts"},
        {QT("a\u00E9"), QT("A\u00E9"), 2, 0, "a non-ASCII unit later does not undo the raise"},
        {QT("ab"), QT("ac"), 2, 'B' - 'C', "the result is the difference of the raised units"},
        {QT("a["), QT("A{"), 2, '[' - '{', "only a-z are raised"},
        {QT("abc"), QT("abd"), 2, 0, "exactly n units"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(CompareNoCase(row.a, row.b, row.n), row.expected);
    }
}

TEST(Tokenizer, IsNameDelimiterKnowsTheFourteenDelimiters) {
    const WideString delimiters = QT(" \t\n\r<>=\\/?!\"';");
    // Going far beyond ASCII catches a lookup that keeps only the low byte: U+0120 would then pass
    // for a space. The brackets are not in the set, which is why c[1] remains a single token in
    // the attribute rows.
    for (int c = 1; c < 0x3000; ++c) {
        const bool expected = delimiters.find(WideChar(c)) != WideString::npos;
        EXPECT_EQ(IsNameDelimiter(WideChar(c)), expected) << c;
    }
}

struct AttributeRow {
    const WideChar* tag;   // scanned from just after its "<" (or "<?")
    const WideChar* name;  // null: by index
    // Zero-based and counted over attributes only, without the tag's own name. A lookup by index
    // yields the attribute's name as the token, whereas a lookup by name yields its value if it
    // has one.
    int32_t index;
    bool found;
    const WideChar* token;
    bool quoted;
    const char* note;
};

// Gives each row a fresh state, so neither positions nor flags carry over from the row before.
void CheckAttributeRows(const AttributeRow* rows, size_t count, uint32_t flags) {
    for (size_t i = 0; i < count; ++i) {
        const AttributeRow& row = rows[i];
        SCOPED_TRACE(row.note);
        // Starts on the first unit of the tag's name, past the ? of a processing instruction.
        // Reading tag[1] requires at least two units in every row's tag.
        const int32_t scanPos = row.tag[1] == u'?' ? 2 : 1;
        TokenState state = StateOver(row.tag, scanPos, flags);
        EXPECT_EQ(ScanAttribute(state, row.name, row.index), row.found);
        // Rows that expect no match hold a null token, which must not reach the WideString
        // constructor below.
        if (!row.found) continue;
        EXPECT_EQ(TokenText(state), WideString(row.token));
        // Masked because scanFlags still holds the flags passed in, such as SCAN_NOCASE.
        EXPECT_EQ((state.scanFlags & TOKEN_QUOTED) != 0, row.quoted);
    }
}

// The quoted column does not always describe the token itself: for b followed by "q" the token is
// the bare name, yet the flag is set by the string that ended it. Asking the same tag for index 1
// gives c with the flag clear, so an earlier string leaves no trace.
TEST(Tokenizer, ScanAttributeFindsValuesNamesAndIndexes) {
    const AttributeRow rows[] = {
        {QT("<a b c=\"1\">"), QT("b"), 0, true, QT("b"), false, "no value: the name is the token"},
        {QT("<a b c=\"1\">"), QT("c"), 0, true, QT("1"), true, "quoted value without its quotes"},
        {QT("<a b c=\"1\">"), nullptr, 1, true, QT("c"), false, "by index"},
        {QT("<a b c=\"1\">"), nullptr, 2, false, nullptr, false, "index past the last"},
        {QT("<a b c=\"1\">"), QT("d"), 0, false, nullptr, false, "absent name"},
        {QT("<a b c=\"1\">"), QT("a"), 0, false, nullptr, false, "the tag's own name is no attribute"},
        {QT("<A B=\"1\">"), QT("b"), 0, false, nullptr, false, "names compare exactly"},
        {QT("<a d = '2'>"), QT("d"), 0, true, QT("2"), true, "whitespace around = and apostrophes"},
        {QT("<a x=1/>"), QT("x"), 0, true, QT("1/"), false, "an unquoted value runs to whitespace or >"},
        {QT("<a x=a=b?c>"), QT("x"), 0, true, QT("a=b?c"), false, "= and ? belong to an unquoted value"},
        {QT("<a x=>"), QT("x"), 0, true, QT(">"), false, "a > right after = is a one-unit value"},
        {QT("<a x="), QT("x"), 0, true, QT(""), false, "= at the end of the text gives an empty value"},
        {QT("<a x=\"1"), QT("x"), 0, true, QT("1"), true, "an unclosed quote runs to the end"},
        {QT("<a b \"q\" c=2>"), QT("b"), 0, true, QT("b"), true, "a quoted string after a name ends it"},
        {QT("<a b \"q\" c=2>"), nullptr, 1, true, QT("c"), false, "quoted strings are not counted"},
        {QT("<a x=\"1\" x=\"2\">"), QT("x"), 0, true, QT("1"), true, "the first of two wins"},
        {QT("<a x=\"1\" x=\"2\">"), nullptr, 1, true, QT("x"), false, "but both are counted"},
        {QT("<a x/>"), QT("x"), 0, true, QT("x"), false, "/ ends the tag"},
        {QT("<a / x=1>"), QT("x"), 0, false, nullptr, false, "nothing after a / that begins a word"},
        {QT("<a c[1]=\"v\">"), QT("c"), 0, false, nullptr, false, "the token c[1] is longer than c"},
        {QT("<a c=\"v\">"), QT("c[1]"), 0, true, QT("v"), true, "the request name ends at ["},
        {QT("<a c=\"v\">"), QT("c=z"), 0, true, QT("v"), true, "the request name ends at ="},
        {QT("<a c=\"v\">"), QT("cc"), 0, false, nullptr, false, "a longer request name"},
        {QT("<?xml version=\"1.0\" encoding='x'?>"), QT("encoding"), 0, true, QT("x"), true,
         "a processing instruction's pseudo-attributes"},
    };
    CheckAttributeRows(rows, sizeof(rows) / sizeof(rows[0]), 0);
}

// The first row repeats a tag and name that the exact comparison rejects, so the flag alone makes
// the difference.
TEST(Tokenizer, ScanAttributeIgnoresCaseUnderNoCase) {
    const AttributeRow rows[] = {
        {QT("<A B=\"1\">"), QT("b"), 0, true, QT("1"), true, "names compare without case"},
        {QT("<meta Charset=utf-8>"), QT("CHARSET"), 0, true, QT("utf-8"), false, "unquoted"},
    };
    CheckAttributeRows(rows, sizeof(rows) / sizeof(rows[0]), SCAN_NOCASE);
}

TEST(Tokenizer, ScanAttributeLeavesScanPosWhereANewAttributeGoes) {
    struct Row {
        const WideChar* tag;
        int32_t scanPos;
        const char* note;
    } rows[] = {
        {QT("<e a='1' b=2 />"), 12, "after the last value, before whitespace and />"},
        {QT("<e />"), 2, "after the name"},
        {QT("<e b>"), 4, "after a name without value"},
        {QT("<e b=\"1\""), 8, "at the end of an unterminated tag"},
        {QT("<?xml v='1'?>"), 11, "before ?>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        TokenState state = StateOver(row.tag, row.tag[1] == u'?' ? 2 : 1);
        // No row has an attribute zz, so the search passes all of them and stops behind the last.
        // In the first row the 2 of b=2 is at 11, hence 12.
        EXPECT_FALSE(ScanAttribute(state, QT("zz"), 0));
        EXPECT_EQ(state.scanPos, row.scanPos);
    }
}

// Whitespace may stand before an =, so the scan has to look beyond b to learn that it has no
// value. It must still leave scanPos at 5, directly after the name, and not at the c it has seen.
TEST(Tokenizer, ScanAttributeReturnsTheFoundNameWithItsPosition) {
    TokenState state = StateOver(QT("<a  b  c=1>"), 1);
    ASSERT_TRUE(ScanAttribute(state, QT("b"), 0));
    EXPECT_EQ(state.tokenStart, 4);
    EXPECT_EQ(state.tokenEnd, 4);
    EXPECT_EQ(state.scanPos, 5);
}

}  // namespace
}  // namespace qor
