// SPDX-License-Identifier: MIT
// Text conversion between named encodings: the path table, the engine's own
// UTF-16/UTF-32 codecs, counting and the room of the destination.
#include <gtest/gtest.h>

#include "common/qor_text.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "encoding/code_page_lookup.h"
#include "encoding/text_converter.h"
#include "platform/codepages/code_page_conversion.h"

namespace {

using qor::TextConverter;
using qor::WideString;
using Bytes = std::vector<unsigned char>;

// Units in the machine's (little-endian) order, the way the engine holds them.
Bytes U16(std::initializer_list<uint32_t> units) {
    Bytes b;
    for (uint32_t u : units) {
        // The low byte goes first, so 0x20AC becomes AC 20. The casts drop the bits above the
        // sixteenth.
        b.push_back(static_cast<unsigned char>(u));
        b.push_back(static_cast<unsigned char>(u >> 8));
    }
    return b;
}

Bytes U32(std::initializer_list<uint32_t> units) {
    Bytes b;
    for (uint32_t u : units) {
        // Four bytes from the lowest up: 0x1F600 becomes 00 F6 01 00.
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(u >> (8 * i)));
    }
    return b;
}

// Gives the bytes per unit, by which the tests turn byte sizes into unit counts and back. A lookup
// result of -1 is passed on as 0, so an unlisted name gets a width too. The row for no-such-name
// relies on this being 1, as its single byte would otherwise make no unit.
int32_t UnitBytesOf(const qor::WideChar* name) {
    int32_t page = qor::LookupCodePage(name);
    return qor::CodeUnitBytes(page == -1 ? 0 : page);
}

// Source and expected are raw bytes in the order of their encoding, whatever the width of its
// units, so one comparison serves byte and wide targets.
struct ConversionCase {
    const qor::WideChar* from;
    Bytes source;
    const qor::WideChar* to;
    Bytes expected;
    const char* note;
};

// Counts, then converts into a buffer of exactly the counted size followed
// by a guard, which must stay untouched.
Bytes Convert(const ConversionCase& row, int32_t* lossFlag = nullptr) {
    // The converter takes its length in units of the source encoding, not in bytes: four bytes of
    // UTF-16 are two units.
    int32_t sourceUnits = static_cast<int32_t>(row.source.size()) / UnitBytesOf(row.from);
    TextConverter converter(row.from, row.source.data(), sourceUnits);
    // With no destination and no room the call only counts. It also names the target, which the
    // second call leaves out with a null name to convert to the same one.
    int32_t counted = converter.ConvertText(nullptr, 0, row.to);
    size_t bytes = static_cast<size_t>(counted) * UnitBytesOf(row.to);
    // The count is in units of the target, so it is multiplied by the unit width before the eight
    // guard bytes are added.
    Bytes out(bytes + 8, 0xA5);
    int32_t written = converter.ConvertText(out.data(), counted, nullptr);
    EXPECT_EQ(written, counted);
    for (size_t i = bytes; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "guard byte " << i;
    // Read after the real conversion, so it shows the state that the second call left.
    if (lossFlag != nullptr) *lossFlag = converter.lossFlag;
    out.resize(bytes);
    return out;
}

// Several rows fix how odd input is treated. For 0x110000, taking off 0x10000 leaves 0x100000,
// whose ten high bits are cut to 0, and the pair is D800 DC00. A leading DC00 is joined to the 'A'
// after it and gives 0x10041. An empty expected result means that the pair of encodings has no
// path and counts 0.
TEST(ConvertText, FollowsEachPathOfThePathTable) {
    const ConversionCase cases[] = {
        {QT("UTF-8"), {'a', 'b', 'c'}, QT("UTF-16"), U16({'a', 'b', 'c'}), "UTF-8 to UTF-16 by the system"},
        {QT("UTF-16"), U16({'a', 0xE9}), QT("UTF-8"), {'a', 0xC3, 0xA9}, "UTF-16 to UTF-8 by the system"},
        {QT("windows-1251"), {0xC0, 'x'}, QT("UTF-8"), {0xD0, 0x90, 'x'}, "code page to code page"},
        {QT("no-such-name"), {0xE9}, QT("UTF-16"), U16({0xE9}), "an unlisted source is the ANSI code page"},
        {QT("UTF-16"), U16({0x20AC}), QT(""), {0x80}, "an empty target is the ANSI code page"},
        {QT("UTF-32"), U32({0x1F600, 0xD800, 0x41}), QT("UTF-8"),
         {0xF0, 0x9F, 0x98, 0x80, 0xED, 0xA0, 0x80, 0x41}, "UTF-32 to UTF-8 value by value"},
        {QT("UTF-32"), U32({0x1F600, 0xFFFF, 0xDC00}), QT("UTF-16"), U16({0xD83D, 0xDE00, 0xFFFF, 0xDC00}),
         "UTF-32 to UTF-16: pairs above the BMP, lone surrogates pass"},
        {QT("UTF-32"), U32({0x110000}), QT("UTF-16"), U16({0xD800, 0xDC00}),
         "a value above 0x10FFFF keeps the bits that fit the pair"},
        {QT("UTF-32"), U32({0x41}), QT("windows-1252"), {}, "UTF-32 reaches no byte code page"},
        {QT("UTF-16"), U16({0xD83D}), QT("UTF-32"), U32({0x3F}), "a lone high surrogate at the end"},
        {QT("UTF-16"), U16({0xD83D, 0}), QT("UTF-32"), U32({0x3F, 0}), "a high surrogate before 0"},
        {QT("UTF-16"), U16({0xDC00, 'A'}), QT("UTF-32"), U32({((0x000u << 10) | 0x41) + 0x10000}),
         "a low surrogate joins the unit after it"},
        {QT("UTF-16"), U16({0xD83D, 0xDE00, 'a'}), QT("UTF-32"), U32({0x1F600, 'a'}), "a proper pair"},
        {QT("UTF-8"), {0xC3, 0xA9}, QT("UTF-32"), U32({0xE9}), "two-byte sequence"},
        {QT("UTF-8"), {0xC3, 0x41}, QT("UTF-32"), U32({0x3F, 0x41}), "a cut sequence leaves the ASCII byte"},
        {QT("UTF-8"), {0xFF}, QT("UTF-32"), U32({0x3F}), "an invalid lead byte"},
        {QT("UTF-8"), {0xE2, 0x82}, QT("UTF-32"), U32({0x3F}), "a sequence cut by the end"},
        {QT("UTF-8"), {0xC0, 0x80}, QT("UTF-32"), U32({0}), "overlong forms pass"},
        {QT("windows-1252"), {'a'}, QT("UTF-32"), {}, "only UTF-8 reaches UTF-32 from bytes"},
    };
    for (const ConversionCase& row : cases) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(Convert(row), row.expected);
    }
}

// The big-endian rows spell out their bytes, because U16 and U32 build little-endian ones only.
// The pair D83D DE00 thus appears as D8 3D DE 00 in UTF-16BE and as 00 01 F6 00 in UTF-32BE.
TEST(ConvertText, GivesUtf16AndUtf32CodePagesPathsOfTheirOwn) {
    const ConversionCase cases[] = {
        {QT("UTF-16"), U16({'a', 0xD83D}), QT("utf-16le"), U16({'a', 0xD83D}), "UTF-16 copied unit for unit"},
        {QT("UTF-16"), U16({'a', 0x20AC}), QT("UTF-16BE"), {0, 'a', 0x20, 0xAC}, "UTF-16 to big-endian"},
        {QT("UTF-16BE"), {0, 'a', 0x20, 0xAC}, QT("UTF-16"), U16({'a', 0x20AC}), "big-endian to UTF-16"},
        {QT("UTF-16"), U16({0xD83D, 0xDE00}), QT("utf-32"), U32({0x1F600}), "UTF-16 to UTF-32LE"},
        {QT("UTF-16"), U16({0x20AC}), QT("utf-32be"), {0, 0, 0x20, 0xAC}, "UTF-16 to UTF-32BE"},
        {QT("utf-32be"), {0, 1, 0xF6, 0}, QT("UTF-16"), U16({0xD83D, 0xDE00}), "UTF-32BE to UTF-16"},
        {QT("UTF-32"), U32({0x1F600}), QT("utf-32be"), {0, 1, 0xF6, 0}, "UTF-32 reordered to big-endian"},
        {QT("UTF-32"), U32({0x1F600}), QT("UTF-16BE"), {0xD8, 0x3D, 0xDE, 0x00}, "UTF-32 to UTF-16BE"},
        {QT("UTF-16BE"), {0xD8, 0x3D, 0xDE, 0x00}, QT("UTF-32"), U32({0x1F600}), "UTF-16BE to UTF-32"},
        {QT("utf-32"), U32({0xE9}), QT("UTF-32"), U32({0xE9}), "UTF-32LE to the engine's UTF-32"},
        {QT("windows-1252"), {0x80}, QT("UTF-16BE"), {0x20, 0xAC}, "a code page to UTF-16BE"},
        {QT("UTF-16BE"), {0x20, 0xAC}, QT("windows-1252"), {0x80}, "UTF-16BE to a code page"},
        {QT("utf-32be"), {0, 0, 0, 0xE9}, QT("UTF-8"), {0xC3, 0xA9}, "UTF-32BE to UTF-8"},
    };
    for (const ConversionCase& row : cases) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(Convert(row), row.expected);
    }
}

// Every name is paired with every other and with itself, 81 pairs in all, so pairs with no path
// between them are covered too.
TEST(ConvertText, GivesZeroForAnEmptySourceOnEveryPath) {
    const qor::WideChar* names[] = {QT("UTF-8"), QT("UTF-16"), QT("UTF-16BE"), QT("utf-32"), QT("utf-32be"),
                               QT("UTF-32"), QT("windows-1252"), QT("shift_jis"), QT("")};
    for (const qor::WideChar* from : names) {
        for (const qor::WideChar* to : names) {
            TextConverter converter(from, "", 0);
            EXPECT_EQ(converter.ConvertText(nullptr, 0, to), 0);
        }
    }
}

// The flag tells of loss only for targets that take it. 0x4E00 has no place in windows-1252 and
// becomes '?' with the flag at 1. A lone 0xD800 sent to UTF-8 is replaced by EF BF BD, yet the
// flag stays 0, so 0 alone does not prove that nothing was replaced.
TEST(ConvertText, ReportsLossOnlyWhereTheTargetTakesTheFlag) {
    // Starts at -1, a value neither outcome gives, so the first check cannot pass on a leftover.
    int32_t loss = -1;
    ConversionCase lossy{QT("UTF-16"), U16({'a', 0x4E00}), QT("windows-1252"), {'a', '?'}, ""};
    EXPECT_EQ(Convert(lossy, &loss), lossy.expected);
    EXPECT_EQ(loss, 1);
    ConversionCase fits{QT("UTF-16"), U16({'a', 0xE9}), QT("windows-1252"), {'a', 0xE9}, ""};
    EXPECT_EQ(Convert(fits, &loss), fits.expected);
    EXPECT_EQ(loss, 0);
    ConversionCase utf8{QT("UTF-16"), U16({0xD800}), QT("UTF-8"), {0xEF, 0xBF, 0xBD}, ""};
    EXPECT_EQ(Convert(utf8, &loss), utf8.expected);
    EXPECT_EQ(loss, 0);
}

// The expected bytes are left empty because the rows only check the limit. Two UTF-32 units,
// 0x1F600 and 0x41, count as 4 + 1 = 5 bytes of UTF-8 and are given room for 4.
TEST(ConvertText, OwnPathsNeverWritePastTheRoomGiven) {
    const ConversionCase cases[] = {
        {QT("UTF-32"), U32({0x1F600, 0x41}), QT("UTF-8"), {}, "UTF-32 to UTF-8"},
        {QT("UTF-32"), U32({0x1F600, 0x41}), QT("UTF-16"), {}, "UTF-32 to UTF-16"},
        {QT("UTF-16"), U16({0x41, 0x42, 0x43}), QT("UTF-32"), {}, "UTF-16 to UTF-32"},
        {QT("UTF-8"), {'a', 'b', 'c'}, QT("UTF-32"), {}, "UTF-8 to UTF-32"},
        {QT("UTF-16"), U16({0x41, 0x42, 0x43}), QT("UTF-16BE"), {}, "UTF-16 to UTF-16BE"},
        {QT("windows-1252"), {'a', 'b', 'c'}, QT("utf-32be"), {}, "code page to UTF-32BE"},
    };
    for (const ConversionCase& row : cases) {
        SCOPED_TRACE(row.note);
        int32_t sourceUnits = static_cast<int32_t>(row.source.size()) / UnitBytesOf(row.from);
        TextConverter converter(row.from, row.source.data(), sourceUnits);
        int32_t counted = converter.ConvertText(nullptr, 0, row.to);
        // One unit less must still leave some room, since a room of 0 would ask for a count and
        // not for a conversion.
        ASSERT_GT(counted, 1);
        Bytes out(64, 0xA5);
        // Too little room gives 0, not the number of units that would have fitted. What stands
        // inside the room afterwards is left open, and only the bytes behind it are checked.
        EXPECT_EQ(converter.ConvertText(out.data(), counted - 1, nullptr), 0);
        // The room is in units, so its end in bytes depends on the target: two units of UTF-32BE
        // end at byte 8.
        size_t room = static_cast<size_t>(counted - 1) * UnitBytesOf(row.to);
        for (size_t i = room; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "byte " << i;
        // Room 0 only counts, even with a destination.
        EXPECT_EQ(converter.ConvertText(out.data(), 0, nullptr), counted);
        for (size_t i = room; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "byte " << i;
    }
}

TEST(ConvertText, OnlyCountsWithoutADestinationWhateverTheRoom) {
    const ConversionCase cases[] = {
        {QT("UTF-8"), {'a', 0xC3, 0xA9}, QT("UTF-16"), U16({'a', 0xE9}), "bytes to UTF-16 by the system"},
        {QT("UTF-16"), U16({'a', 0xE9}), QT("UTF-8"), {'a', 0xC3, 0xA9}, "UTF-16 to bytes by the system"},
        {QT("windows-1251"), {0xC0}, QT("UTF-8"), {0xD0, 0x90}, "code page to code page"},
        {QT("UTF-32"), U32({0x1F600}), QT("UTF-8"), {0xF0, 0x9F, 0x98, 0x80}, "UTF-32 to UTF-8"},
        {QT("UTF-16"), U16({0xD83D, 0xDE00}), QT("UTF-32"), U32({0x1F600}), "UTF-16 to UTF-32"},
    };
    for (const ConversionCase& row : cases) {
        SCOPED_TRACE(row.note);
        int32_t sourceUnits = static_cast<int32_t>(row.source.size()) / UnitBytesOf(row.from);
        TextConverter converter(row.from, row.source.data(), sourceUnits);
        // The count is in units of the target: the four bytes of U+1F600 count as 4 in UTF-8 but
        // as 1 in UTF-32.
        int32_t expected = static_cast<int32_t>(row.expected.size()) / UnitBytesOf(row.to);
        // A room of 100 without a destination must not lead to a write through the null pointer.
        EXPECT_EQ(converter.ConvertText(nullptr, 100, row.to), expected);
    }
}

TEST(ConvertText, ConvertsToTheAnsiCodePageEvenWhereThatTakesNoLossFlag) {
    // Where the system's ANSI code page is UTF-8, asking for the loss flag
    // would fail the conversion; an empty name must still give bytes.
    const Bytes source = U16({'a', 0x4E00});
    TextConverter converter(QT("UTF-16"), source.data(), 2);
    // The result depends on the system's code page, so only a lower bound holds: one byte for 'a'
    // and at least one for 0x4E00. With UTF-8 it would be 1 + 3 = 4.
    EXPECT_GE(converter.ConvertText(nullptr, 0, QT("")), 2);
    if (TextConverter::IsNoDefaultCharCodePage(static_cast<int32_t>(qor::platform::AnsiCodePage()))) {
        EXPECT_EQ(converter.lossFlag, 0);
    }
}

// The rows stand at the edges of the lengths: 0x7F takes one byte and 0x80 two, 0x7FF is the last
// with two and 0xFFFF the last with three. The value is not checked, so a surrogate is encoded as
// it is, and 0x7FFFFFFF keeps only its low 21 bits and gives F7 BF BF BF.
TEST(EncodeUtf8, WritesOneToFourBytesAndAdvancesTheCounter) {
    struct Row {
        uint32_t codePoint;
        Bytes expected;
    } rows[] = {
        {0x7F, {0x7F}},
        {0x80, {0xC2, 0x80}},
        {0x7FF, {0xDF, 0xBF}},
        {0xD800, {0xED, 0xA0, 0x80}},
        {0xFFFF, {0xEF, 0xBF, 0xBF}},
        {0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
        {0x7FFFFFFF, {0xF7, 0xBF, 0xBF, 0xBF}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.codePoint);
        unsigned char out[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        // Starting at 1 shows that the bytes go to the counter's place and that the counter is
        // advanced and not reset. The 0xEE on both sides must survive.
        int32_t counter = 1;
        TextConverter::EncodeUtf8(row.codePoint, out, counter);
        EXPECT_EQ(counter, 1 + static_cast<int32_t>(row.expected.size()));
        EXPECT_EQ(Bytes(out + 1, out + counter), row.expected);
        EXPECT_EQ(out[0], 0xEE);
        EXPECT_EQ(out[counter], 0xEE);
        int32_t counted = 0;
        // Without an output the counter still advances by the length, which is how a size can be
        // found before anything is written.
        TextConverter::EncodeUtf8(row.codePoint, nullptr, counted);
        EXPECT_EQ(counted, static_cast<int32_t>(row.expected.size()));
    }
}

TEST(IsNoDefaultCharCodePage, NamesTheCodePagesThatRefuseTheFlag) {
    // The range runs past the highest listed page, 65001, so pages next to the listed ones are
    // checked to be false as well.
    for (int32_t page = 0; page <= 70000; ++page) {
        bool expected = page == 50220 || page == 50221 || page == 50222 || page == 50225 ||
                        page == 50227 || page == 50229 || page == 52936 || page == 54936 ||
                        (page >= 57002 && page <= 57011) || page == 65000 || page == 65001;
        EXPECT_EQ(TextConverter::IsNoDefaultCharCodePage(page), expected) << page;
    }
}

// The code pages of the table that nothing converts here are told apart
// from those that convert, the engine's own forms and the ANSI fallback.
TEST(HasConversion, IsFalseOnlyForCodePagesThatConvertToNothing) {
    for (const qor::WideChar* name : {QT("x-cp20001"), QT("x-chinese-cns"), QT("x-europa"),
                                      QT("cp853")}) {
        // Narrowed for the failure message only. These names are plain ASCII, so nothing is lost.
        const WideString text(name);
        EXPECT_FALSE(qor::HasConversion(name)) << std::string(text.begin(), text.end());
    }
    // The empty and the unlisted name count as convertible, because both fall back to the ANSI
    // code page.
    for (const qor::WideChar* name : {QT("utf-8"), QT("windows-1252"), QT("UTF-32"), QT("utf-16be"),
                                      QT(""), QT("no-such-encoding")}) {
        const WideString text(name);
        EXPECT_TRUE(qor::HasConversion(name)) << std::string(text.begin(), text.end());
    }
    // Whether the system has code page 20105 differs between machines, so the expected answer is
    // asked for here. The call has no output buffer and only counts, and a result above 0 means
    // that the page converts.
    const bool systemHasIa5 =
        qor::platform::MultiByteToWideChar(20105, 0, "a", 1, nullptr, 0) > 0;
    EXPECT_EQ(qor::HasConversion(QT("x-ia5")), systemHasIa5);
}

}  // namespace
