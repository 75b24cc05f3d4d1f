// SPDX-License-Identifier: MIT
// The calling contract of the conversion pair, as Windows has it: lengths
// through the terminating zero, counting mode, destinations too small,
// refused arguments and code pages, the default character and its flag.
#include <gtest/gtest.h>

#include <string>

#include "common/qor_text.h"
#include "platform/code_page_availability.h"
#include "platform/codepages/code_page_conversion.h"

namespace {

using qor::WideChar;
using qor::WideString;
using qor::platform::AnsiCodePage;
using qor::platform::CP_ACP;
using qor::platform::CP_UTF7;
using qor::platform::CP_UTF8;
using qor::platform::MultiByteToWideChar;
using qor::platform::WideCharToMultiByte;
using qor::test::IsCodePageAvailable;

// The code pages every contract case runs on: one of each codec family.
const uint32_t FAMILY_CODE_PAGES[] = {1252, 932, CP_UTF8, CP_UTF7, 54936};

TEST(CodePageContract, CountsTheTerminatingZeroOfANegativeLength) {
    for (uint32_t codePage : FAMILY_CODE_PAGES) {
        SCOPED_TRACE(codePage);
        if (!IsCodePageAvailable(codePage)) continue;
        // Filled with ones, not zeros, so that the zero expected in the fourth place can only come
        // from the conversion itself.
        WideChar units[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, "abc", -1, nullptr, 0), 4);
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, "abc", -1, units, 8), 4);
        // The explicit length 4 takes the literal's own terminator into the expected string;
        // without it the string would end after three units and the comparison would miss the
        // zero.
        EXPECT_EQ(WideString(units, 4), WideString(QT("abc"), 4));
        char bytes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, QT("abc"), -1, nullptr, 0, nullptr, nullptr), 4);
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, QT("abc"), -1, bytes, 8, nullptr, nullptr), 4);
        EXPECT_EQ(std::string(bytes, 4), std::string("abc", 4));
    }
}

// Four characters that take one unit or byte each go into room for four and then for three. The
// exact fit shows that no extra place is needed for a terminator when the length is given, and the
// short one gives 0, not the number of characters that would have fitted.
TEST(CodePageContract, FailsWhenTheDestinationIsTooSmall) {
    for (uint32_t codePage : FAMILY_CODE_PAGES) {
        SCOPED_TRACE(codePage);
        if (!IsCodePageAvailable(codePage)) continue;
        WideChar units[8] = {};
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, "abcd", 4, units, 4), 4);
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, "abcd", 4, units, 3), 0);
        char bytes[8] = {};
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, QT("abcd"), 4, bytes, 4, nullptr, nullptr), 4);
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, QT("abcd"), 4, bytes, 3, nullptr, nullptr), 0);
    }
}

TEST(CodePageContract, NeverWritesHalfADoubleByteCharacter) {
    char bytes[4] = {'x', 'x', 'x', 'x'};
    // The letter takes one byte and U+3042 takes two, three in all. Room for two leaves a single
    // byte for the double-byte character, so the whole call returns 0 and not 1 for the letter
    // that fits.
    EXPECT_EQ(WideCharToMultiByte(932, 0, QT("a\u3042"), 2, bytes, 2, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(932, 0, QT("a\u3042"), 2, bytes, 3, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(bytes, 3), "a\x82\xA0");
}

// Each call spoils one argument, so that a 0 points to that argument. The default character and
// the flag stay null inside the loop, because UTF-7 and 54936 refuse them and would return 0 for
// that reason instead.
TEST(CodePageContract, RefusesBadArguments) {
    WideChar units[4];
    char bytes[4];
    int used = 0;
    for (uint32_t codePage : FAMILY_CODE_PAGES) {
        SCOPED_TRACE(codePage);
        if (!IsCodePageAvailable(codePage)) continue;
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, "a", 0, units, 4), 0) << "empty source";
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, nullptr, 1, units, 4), 0) << "null source";
        // A null destination is allowed only together with room 0, which asks for the count; with
        // room 4 it is an error.
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, "a", 1, nullptr, 4), 0) << "room but no buffer";
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, "a", 1, units, -1), 0) << "negative room";
        EXPECT_EQ(MultiByteToWideChar(codePage, 8, "a", 1, units, 4), 0) << "strict flag";
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, QT("a"), 0, bytes, 4, nullptr, nullptr), 0);
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, nullptr, 1, bytes, 4, nullptr, nullptr), 0);
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, QT("a"), 1, nullptr, 4, nullptr, nullptr), 0);
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, QT("a"), 1, bytes, -1, nullptr, nullptr), 0);
        EXPECT_EQ(WideCharToMultiByte(codePage, 0x400, QT("a"), 1, bytes, 4, nullptr, nullptr), 0)
            << "no-best-fit flag";
    }
    // The counterpart of the refusals: asking for the flag without giving a default character is
    // valid on 1252. It stands outside the loop because not every family accepts the flag.
    EXPECT_EQ(WideCharToMultiByte(1252, 0, QT("a"), 1, bytes, 4, nullptr, &used), 1);
}

// Code pages that are not Windows code pages, that no byte conversion
// takes, or that no trustworthy table here describes (20000, 29001).
TEST(CodePageContract, GivesNothingForCodePagesWithoutAConversionHere) {
    const uint32_t missing[] = {154,   853,   1125,  1133,  1200,  1201,  12000,
                                12001, 20000, 29001, 50229, 65005, 99999};
    // No availability check is needed here, since 0 is the expected answer whether a code page is
    // refused or absent.
    for (uint32_t codePage : missing) {
        SCOPED_TRACE(codePage);
        WideChar units[4];
        char bytes[4];
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, "a", 1, units, 4), 0);
        // The counting call must refuse as well, so that a caller who asks for the size first
        // learns of the missing conversion before allocating.
        EXPECT_EQ(MultiByteToWideChar(codePage, 0, "a", 1, nullptr, 0), 0);
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, QT("a"), 1, bytes, 4, nullptr, nullptr), 0);
    }
}

TEST(CodePageContract, TakesTheSystemCodePagesForTheirAliases) {
    struct AliasCase {
        uint32_t codePage;
        WideChar decodedEighty;
        const char* note;
    };
    // Byte 80 tells the tables apart: it is the euro sign in 1252, U+00C7 in 437 and U+00C4 in
    // 10000. The decoded unit therefore shows which table an alias reached.
    const AliasCase cases[] = {
        {CP_ACP, 0x20AC, "the ANSI code page is windows-1252"},
        {1, 0x00C7, "the OEM code page is 437"},
        {2, 0x00C4, "the Macintosh code page is 10000"},
        {3, 0x20AC, "the thread's ANSI code page is windows-1252"},
    };
    EXPECT_EQ(AnsiCodePage(), 1252u);
    for (const AliasCase& row : cases) {
        SCOPED_TRACE(row.note);
        WideChar unit = 0;
        EXPECT_EQ(MultiByteToWideChar(row.codePage, 0, "\x80", 1, &unit, 1), 1);
        EXPECT_EQ(unit, row.decodedEighty);
    }
}

// A null defaultChar asks for the code page's own default. The used field is the flag value
// expected from both the writing and the counting call.
struct DefaultCase {
    uint32_t codePage;
    WideString units;
    const char* defaultChar;
    std::string expected;
    int used;
    const char* note;
};

// The flag reports characters that were replaced by the default, not every inexact result. On
// 1252, U+0100 and U+221E become "A8" by best fit and leave it 0, while U+1F600 is two surrogate
// units, becomes "**" and sets it to 1.
TEST(CodePageContract, WritesTheDefaultCharacterAndReportsIt) {
    const DefaultCase cases[] = {
        {1252, QT("a\u4E00b"), nullptr, "a?b", 1, "unmapped: the code page's default"},
        {1252, QT("a\u4E00b"), "*", "a*b", 1, "unmapped: the caller's default"},
        {1252, QT("a?b"), "*", "a?b", 0, "a real question mark is no stand-in"},
        {1252, QT("\u0100\u221E"), "*", "A8", 0, "best fit is no loss"},
        {1252, QT("\U0001F600"), "*", "**", 1, "one default per surrogate"},
        {1252, QT("abc"), nullptr, "abc", 0, "nothing lost clears the flag"},
        {932, QT("\u3042\u4E02"), "*", "\x82\xA0*", 1, "double-byte code page, one-byte default"},
        {932, QT("\u4E02"), "\x81\x40", "\x81\x40", 1, "double-byte code page, two-byte default"},
        {20936, QT("a\u4E00\U00020000"), nullptr, "a\xD2\xBB??", 1, "ICU code page"},
        {20936, QT("\u4E00"), "*", "\xD2\xBB", 0, "ICU code page, nothing lost"},
        {51949, QT("\uAC00\u0E01"), "*", "\xB0\xA1*", 1, "ICU code page, the caller's default"},
    };
    for (const DefaultCase& row : cases) {
        SCOPED_TRACE(row.note);
        if (!IsCodePageAvailable(row.codePage)) continue;
        char bytes[16] = {};
        // Starting at 7 makes the rows that expect 0 meaningful: the call has to clear the flag,
        // not merely leave it alone.
        int used = 7;
        const int n = WideCharToMultiByte(row.codePage, 0, row.units.data(), int(row.units.size()),
                                          bytes, 16, row.defaultChar, &used);
        // A failed call returns 0 and is compared as an empty string, so it shows up as a mismatch
        // with the row's expected text.
        EXPECT_EQ(std::string(bytes, size_t(n > 0 ? n : 0)), row.expected);
        EXPECT_EQ(used, row.used);
        // A separate variable for the counting call, so that a value left over from the writing
        // call cannot pass for its answer.
        int countedUsed = 7;
        EXPECT_EQ(WideCharToMultiByte(row.codePage, 0, row.units.data(), int(row.units.size()),
                                      nullptr, 0, row.defaultChar, &countedUsed),
                  n);
        EXPECT_EQ(countedUsed, row.used) << "counting reports the flag too";
    }
}

// The documented contract of the system; Wine 8 takes the flag for UTF-8
// all the same, so UTF-8 is checked on the library's own layer only.
TEST(CodePageContract, RefusesTheDefaultCharacterWhereWindowsDoes) {
    const uint32_t refusing[] = {
#if !defined(_WIN32)
        CP_UTF8,
#endif
        CP_UTF7, 50220, 50221, 50222, 50225, 50227, 52936, 54936, 57002, 57011};
    for (uint32_t codePage : refusing) {
        SCOPED_TRACE(codePage);
        if (!IsCodePageAvailable(codePage)) continue;
        char bytes[16];
        int used = 0;
        // The flag and the default character are each tried with the other one null, because
        // either alone must be enough for the refusal.
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, QT("a"), 1, bytes, 16, nullptr, &used), 0);
        EXPECT_EQ(WideCharToMultiByte(codePage, 0, QT("a"), 1, bytes, 16, "?", nullptr), 0);
        // Without both arguments the same text converts, which shows that the zeros above come
        // from those arguments and not from a code page that fails altogether. The check is only
        // for more than 0 because the length differs: 50225 puts its designator before the letter.
        EXPECT_GT(WideCharToMultiByte(codePage, 0, QT("a"), 1, bytes, 16, nullptr, nullptr), 0);
    }
}

}  // namespace
