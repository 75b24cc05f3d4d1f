// SPDX-License-Identifier: MIT
// The code pages without a recorded table (ISO-2022, EUC, GB18030, HZ,
// ISCII, GB2312): the standard forms of their text, and the system's
// conventions for what does not map.
#include <gtest/gtest.h>

#include <string>

#include "common/qor_text.h"
#include "platform/code_page_availability.h"
#include "platform/codepages/code_page_conversion.h"

namespace {

using qor::WideChar;
using qor::WideString;
using qor::platform::MultiByteToWideChar;
using qor::platform::WideCharToMultiByte;
using qor::test::IsCodePageAvailable;

// Asks for the size first and then writes into a buffer of exactly that many bytes, so a count
// that is too small makes the write return 0 and fails the check. Both calls get the same flag
// pointer, and the caller sees the value after the second.
std::string Encode(uint32_t codePage, const WideString& units, int* used) {
    const int count = WideCharToMultiByte(codePage, 0, units.data(), int(units.size()), nullptr,
                                          0, nullptr, used);
    std::string bytes(size_t(count), '\0');
    const int written = WideCharToMultiByte(codePage, 0, units.data(), int(units.size()),
                                            bytes.data(), count, nullptr, used);
    EXPECT_EQ(written, count);
    return bytes;
}

// Sizes the text by a counting call and decodes into exactly that room, so each use also checks
// that counting and writing agree.
WideString Decode(uint32_t codePage, const std::string& bytes) {
    const int count =
        MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    WideString units(size_t(count), WideChar(0));
    const int written =
        MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), units.data(), count);
    EXPECT_EQ(written, count);
    return units;
}

// A row is checked in both directions, so its text must survive the round trip. Half-width
// katakana on 50220 therefore has no row: it is written full-width and would read back as another
// character.
struct FormCase {
    uint32_t codePage;
    WideString units;
    std::string bytes;
    const char* note;
};

// In the stateful forms the escapes belong to the expected bytes. On 50220, U+3042 between two
// letters is ESC $ B, the pair 24 22, then ESC ( B before the b. On 52936, U+4E00 is the GB2312
// pair D2 BB with the high bits cleared, 52 3B, which reads "R;" between the switches.
TEST(IcuCodePages, WriteAndReadTheStandardForms) {
    // The EUC-KR bytes are split into two literals because a hex escape takes in every hex digit
    // that follows, and the letter a would become part of it.
    const FormCase cases[] = {
        {20936, QT("a\u4E00"), "a\xD2\xBB", "GB2312"},
        {51936, QT("\u4E00\u00E9"), "\xD2\xBB\xA8\xA6", "EUC-CN"},
        {51949, QT("\uAC00a"), "\xB0\xA1" "a", "EUC-KR"},
        {51932, QT("\u3042\uFF71"), "\xA4\xA2\x8E\xB1", "EUC-JP with half-width katakana"},
        {54936, QT("\u4E00\U0001F600"), "\xD2\xBB\x94\x39\xFC\x36", "GB18030 four-byte form"},
        {50220, QT("a\u3042b"), "a\x1B$B$\"\x1B(Bb", "ISO-2022-JP returns to ASCII"},
        {50221, QT("\uFF71"), "\x1B(I1\x1B(B", "half-width katakana after ESC ( I"},
        {50221, QT("a\uFF71\uFF72\u3042\uFF73b"), "a\x1B(I12\x1B$B$\"\x1B(I3\x1B(Bb",
         "each run of katakana designated, then back to what follows"},
        {50221, QT("\u3042\uFF71\u00A5"), "\x1B$B$\"\x1B(I1\x1B(J\\\x1B(B",
         "katakana between two other designations"},
        {50222, QT("\uFF71"), "\x0E\x31\x0F", "half-width katakana by shift-out"},
        {50225, QT("a\uAC00"), "\x1B$)Ca\x0E\x30\x21\x0F", "ISO-2022-KR opens with its designator"},
        {52936, QT("a\u4E00b"), "a~{R;~}b", "HZ switches only around Chinese"},
        {52936, QT("\u4E00"), "~{R;~}", "HZ ends in ASCII"},
        {52936, QT("~"), "~~", "HZ doubles the tilde"},
    };
    for (const FormCase& row : cases) {
        SCOPED_TRACE(row.note);
        if (!IsCodePageAvailable(row.codePage)) continue;
        EXPECT_EQ(Encode(row.codePage, row.units, nullptr), row.bytes);
        EXPECT_EQ(Decode(row.codePage, row.bytes), row.units);
    }
}

// 50220 has no one-byte katakana and writes them full-width; all three read
// every form any of them writes.
TEST(IcuCodePages, WriteHalfWidthKatakanaInEachJapaneseFormAndReadAllForms) {
    if (IsCodePageAvailable(50220)) {
        // U+FF71 is replaced by U+30A2, whose pair 25 22 is the text %" between the two escapes.
        EXPECT_EQ(Encode(50220, QT("\uFF71"), nullptr), "\x1B$B%\"\x1B(B");
    }
    const char* const forms[] = {"\x0E\x31\x0F", "\x1B(I1\x1B(B", "\x1B$B%\"\x1B(B"};
    // The third form reads back as U+30A2 because its bytes hold the full-width letter; nothing in
    // them tells that it was once half-width.
    const WideString read[] = {QT("\uFF71"), QT("\uFF71"), QT("\u30A2")};
    for (uint32_t codePage : {50220u, 50221u, 50222u}) {
        if (!IsCodePageAvailable(codePage)) continue;
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(testing::Message() << codePage << " form " << i);
            EXPECT_EQ(Decode(codePage, forms[i]), read[i]);
        }
    }
}

// Each ISCII code page reads the letter KA (B3) in its own script, and
// writes it so that it reads back.
TEST(IcuCodePages, ReadEachIsciiCodePageInItsOwnScript) {
    const WideChar ka[] = {0x0915, 0x0995, 0x0B95, 0x0C15, 0x0995,
                           0x0B15, 0x0C95, 0x0D15, 0x0A95, 0x0A15};
    for (uint32_t codePage = 57002; codePage <= 57011; ++codePage) {
        SCOPED_TRACE(codePage);
        if (!IsCodePageAvailable(codePage)) continue;
        // The array follows the code page numbers, so 57004 takes entry 2, U+0B95. Two entries are
        // both U+0995 because 57003 and 57006 share a script.
        const WideString letter(1, ka[codePage - 57002]);
        EXPECT_EQ(Decode(codePage, "\xB3"), letter);
        // Compares the text after a round trip instead of fixed bytes, which leaves open how the
        // script is marked in the output. The added letter a checks that ASCII after an Indic
        // letter survives.
        EXPECT_EQ(Decode(codePage, Encode(codePage, letter + QT("a"), nullptr)), letter + QT("a"));
    }
}

// Counting must give what the write then writes, however long the text:
// ISCII once lost a byte of a substitution at every kilobyte of output.
TEST(IcuCodePages, CountWhatTheWriteWritesAtAnyLength) {
    const uint32_t codePages[] = {57002, 57004, 57005, 57011, 50220, 50221, 50222,
                                  50225, 51949, 52936, 54936};
    const WideString pair = QT("\U00010000");
    // Mixes a Telugu letter, a surrogate pair, ASCII, half-width katakana and hiragana, so that
    // stateful code pages keep switching and most code pages meet both mapped and unmapped units.
    const WideString mixed = QT("\u0C15\U00010000a\uFF71\u3042");
    for (uint32_t codePage : codePages) {
        if (!IsCodePageAvailable(codePage)) continue;
        // 512 pairs are 1024 units, which at one default byte per unit fill a kilobyte exactly;
        // 513 go just past it, and 3000 cross several such borders.
        for (size_t repeat : {size_t(512), size_t(513), size_t(3000)}) {
            for (const WideString* unit : {&pair, &mixed}) {
                SCOPED_TRACE(testing::Message() << codePage << " x" << repeat);
                WideString text;
                for (size_t i = 0; i < repeat; ++i) text += *unit;
                const int count = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()),
                                                      nullptr, 0, nullptr, nullptr);
                // Has to stop here on failure: with a count of 0 the last call below would pass a
                // room of -1 and return 0 for the wrong reason.
                ASSERT_GT(count, 0);
                std::string bytes(size_t(count), '\0');
                EXPECT_EQ(WideCharToMultiByte(codePage, 0, text.data(), int(text.size()),
                                              bytes.data(), count, nullptr, nullptr),
                          count);
                // One byte less must fail, which shows that the count is the exact need and not a
                // generous upper bound.
                EXPECT_EQ(WideCharToMultiByte(codePage, 0, text.data(), int(text.size()),
                                              bytes.data(), count - 1, nullptr, nullptr),
                          0);
            }
        }
    }
}

TEST(IcuCodePages, WriteOneDefaultCharacterPerUnmappedUnitAndReportIt) {
    if (!IsCodePageAvailable(51949) || !IsCodePageAvailable(51932)) {
        GTEST_SKIP() << "the system lacks these code pages";
    }
    int used = 7;
    // U+20000 is one character but two surrogate units, and each unit gets its own question mark.
    EXPECT_EQ(Encode(51949, QT("\uAC00\U00020000"), &used), "\xB0\xA1??");
    EXPECT_EQ(used, 1);
    // The flag still holds 1 from the call before, so the 0 expected next proves that a conversion
    // without loss clears it.
    EXPECT_EQ(Encode(51949, QT("\uAC00"), &used), "\xB0\xA1");
    EXPECT_EQ(used, 0);
    // Built from single units because a universal character name in a literal cannot denote a
    // surrogate.
    const WideChar loneSurrogate[] = {QT('a'), 0xDC00, QT('b')};
    EXPECT_EQ(Encode(51932, WideString(loneSurrogate, 3), &used), "a?b");
    EXPECT_EQ(used, 1);
}

TEST(IcuCodePages, WriteTheDefaultCharacterInTheStateItNeeds) {
    if (!IsCodePageAvailable(50220) || !IsCodePageAvailable(52936) ||
        !IsCodePageAvailable(54936)) {
        GTEST_SKIP() << "the system lacks these code pages";
    }
    // U+0E01 has no place here, and its question mark is a single-byte character. The text must
    // first return to ASCII by ESC ( B, or a reader would take the mark for half of a pair.
    EXPECT_EQ(Encode(50220, QT("\u3042\u0E01"), nullptr), "\x1B$B$\"\x1B(B?");
    // The same rule in HZ: the closing ~} comes before the question mark, not after it.
    EXPECT_EQ(Encode(52936, QT("\u4E00\u0E01"), nullptr), "~{R;~}?");
    // GB18030 has a form for each proper code point, so a lone surrogate is used to bring out its
    // default character.
    EXPECT_EQ(Encode(54936, WideString(1, WideChar(0xD800)), nullptr), "?");
}

TEST(IcuCodePages, DecodeBadInputAsTheCodePagesUnicodeDefault) {
    if (!IsCodePageAvailable(20936) || !IsCodePageAvailable(51932) ||
        !IsCodePageAvailable(54936)) {
        GTEST_SKIP() << "the system lacks these code pages";
    }
    // The pair B0 A1 still decodes to U+554A, and only the stray FF after it is replaced.
    EXPECT_EQ(Decode(20936, "\xB0\xA1\xFF"), QT("\u554A?"));
    // The replacement is not a question mark on each code page: EUC-JP gives U+30FB, the katakana
    // middle dot.
    EXPECT_EQ(Decode(51932, "a\xFF"), QT("a\u30FB"));
    // The first four bytes are the complete form of U+0080; the 81 left over begins another that
    // never ends and gives one question mark.
    EXPECT_EQ(Decode(54936, "\x81\x30\x81\x30\x81"), QT("\u0080?")) << "a cut four-byte form";
}

TEST(IcuCodePages, FailWhenTheDestinationIsTooSmall) {
    if (!IsCodePageAvailable(20936) || !IsCodePageAvailable(50220) ||
        !IsCodePageAvailable(52936)) {
        GTEST_SKIP() << "the system lacks these code pages";
    }
    const std::string bytes = "\xD2\xBB\xD2\xBB";
    WideChar units[2];
    // Four bytes are two pairs and so two units. Room for two is enough, and room for one fails
    // the whole call.
    EXPECT_EQ(MultiByteToWideChar(20936, 0, bytes.data(), 4, units, 2), 2);
    EXPECT_EQ(MultiByteToWideChar(20936, 0, bytes.data(), 4, units, 1), 0);
    char out[8];
    // Eight bytes are three for ESC $ B, two for the character and three for ESC ( B. With seven,
    // the closing escape would not fit, so the call fails instead of leaving the text in the
    // double-byte state.
    EXPECT_EQ(WideCharToMultiByte(50220, 0, QT("\u3042"), 1, out, 8, nullptr, nullptr), 8);
    EXPECT_EQ(WideCharToMultiByte(50220, 0, QT("\u3042"), 1, out, 7, nullptr, nullptr), 0);
    // Two bytes each for ~{, the character and ~} make six, and the closing switch counts towards
    // the room here too.
    EXPECT_EQ(WideCharToMultiByte(52936, 0, QT("\u4E00"), 1, out, 6, nullptr, nullptr), 6);
    EXPECT_EQ(WideCharToMultiByte(52936, 0, QT("\u4E00"), 1, out, 5, nullptr, nullptr), 0);
}

}  // namespace
