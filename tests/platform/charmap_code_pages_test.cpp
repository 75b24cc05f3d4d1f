// SPDX-License-Identifier: MIT
// The code pages whose tables are made from the C library's character maps
// (data/charmaps) rather than recorded from the system: every mapped byte
// sequence reads as its character and every mapped character writes as its
// bytes; everything else is the default character, as in the recorded
// tables. On Windows the system's own tables are used, where it has them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/qor_text.h"
#include "platform/code_page_availability.h"
#include "platform/codepages/code_page_conversion.h"

namespace {

using qor::WideChar;
using qor::WideString;
using qor::platform::MultiByteToWideChar;
using qor::platform::WideCharToMultiByte;
using qor::test::IsCodePageAvailable;

struct CharmapEntry {
    std::string bytes;
    WideChar unit;
};

// The "<UXXXX> /xHH[/xHH] name" lines between CHARMAP and END CHARMAP.
std::vector<CharmapEntry> ReadCharmap(const std::string& name) {
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/data/charmaps/" + name);
    std::vector<CharmapEntry> entries;
    bool inside = false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string first, second;
        fields >> first >> second;
        if (first == "CHARMAP") {
            inside = true;
        } else if (first == "END" && second == "CHARMAP") {
            inside = false;
        } else if (inside && first.rfind("<U", 0) == 0) {
            CharmapEntry entry;
            entry.unit = WideChar(std::stoul(first.substr(2, first.size() - 3), nullptr, 16));
            for (size_t at = second.find("/x"); at != std::string::npos;
                 at = second.find("/x", at + 2)) {
                entry.bytes.push_back(char(std::stoul(second.substr(at + 2, 2), nullptr, 16)));
            }
            entries.push_back(entry);
        }
    }
    return entries;
}

std::string Encode(uint32_t codePage, const WideString& units, int* used) {
    const int count = WideCharToMultiByte(codePage, 0, units.data(), int(units.size()), nullptr,
                                          0, nullptr, used);
    std::string bytes(size_t(count), '\0');
    EXPECT_EQ(WideCharToMultiByte(codePage, 0, units.data(), int(units.size()), bytes.data(),
                                  count, nullptr, used),
              count);
    return bytes;
}

WideString Decode(uint32_t codePage, const std::string& bytes) {
    const int count =
        MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    WideString units(size_t(count), WideChar(0));
    EXPECT_EQ(MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), units.data(),
                                  count),
              count);
    return units;
}

// On Windows the system's own tables are used, not the character maps.
#if defined(_WIN32)
constexpr bool OWN_TABLES = false;
#else
constexpr bool OWN_TABLES = true;
#endif

struct CharmapPage {
    uint32_t codePage;
    const char* charmap;
};

const CharmapPage CHARMAP_PAGES[] = {
    {20105, "ISO_646.IRV"}, {20106, "DIN_66003"}, {20107, "SEN_850200_B"},
    {20108, "NS_4551-1"},   {20261, "T.61-8BIT"}, {20269, "ISO_6937"},
};

class CharmapCodePages : public testing::TestWithParam<CharmapPage> {
protected:
    void SetUp() override {
        if (!IsCodePageAvailable(GetParam().codePage)) {
            GTEST_SKIP() << "the system lacks code page " << GetParam().codePage;
        }
        if (!OWN_TABLES) GTEST_SKIP() << "the system's own table is used here";
        entries = ReadCharmap(GetParam().charmap);
        ASSERT_GE(entries.size(), 128u) << "data/charmaps/" << GetParam().charmap;
    }

    std::vector<CharmapEntry> entries;
};

TEST_P(CharmapCodePages, ReadAndWriteEveryMappedCharacterAsTheMapSays) {
    const uint32_t codePage = GetParam().codePage;
    for (const CharmapEntry& entry : entries) {
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << unsigned(entry.unit));
        EXPECT_EQ(Decode(codePage, entry.bytes), WideString(1, entry.unit));
        int used = 7;
        EXPECT_EQ(Encode(codePage, WideString(1, entry.unit), &used), entry.bytes);
        EXPECT_EQ(used, 0);
    }
}

// A byte, or a lead byte and its trail, that the map lacks reads as one
// '?'; a character it lacks writes as '?' and sets the used-default flag.
TEST_P(CharmapCodePages, ReadAndWriteWhatTheMapLacksAsTheDefaultCharacter) {
    const uint32_t codePage = GetParam().codePage;
    std::vector<bool> mappedByte(256, false), lead(256, false), mappedUnit(0x10000, false);
    std::vector<std::string> mappedPairs;
    for (const CharmapEntry& entry : entries) {
        mappedUnit[entry.unit] = true;
        if (entry.bytes.size() == 1) mappedByte[uint8_t(entry.bytes[0])] = true;
        if (entry.bytes.size() == 2) {
            lead[uint8_t(entry.bytes[0])] = true;
            mappedPairs.push_back(entry.bytes);
        }
    }
    for (unsigned byte = 0; byte < 256; ++byte) {
        if (mappedByte[byte]) continue;
        SCOPED_TRACE(testing::Message() << "byte " << std::hex << byte);
        EXPECT_EQ(Decode(codePage, std::string(1, char(byte))), QT("?"));
    }
    for (unsigned first = 0; first < 256; ++first) {
        if (!lead[first]) continue;
        for (unsigned trail = 1; trail < 256; ++trail) {
            const std::string pair = {char(first), char(trail)};
            if (std::find(mappedPairs.begin(), mappedPairs.end(), pair) != mappedPairs.end()) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "pair " << std::hex << first << " " << trail);
            EXPECT_EQ(Decode(codePage, pair), QT("?"));
        }
    }
    int unmapped = 0;
    for (unsigned unit = 0x20; unit < 0x10000 && unmapped < 64; ++unit) {
        if (mappedUnit[unit]) continue;
        ++unmapped;
        SCOPED_TRACE(testing::Message() << "U+" << std::hex << unit);
        int used = 0;
        EXPECT_EQ(Encode(codePage, WideString(1, WideChar(unit)), &used), "?");
        EXPECT_EQ(used, 1);
    }
    int used = 0;
    EXPECT_EQ(Encode(codePage, QT("a\U0001F600"), &used), "a??") << "a surrogate pair";
    EXPECT_EQ(used, 1);
}

INSTANTIATE_TEST_SUITE_P(Derived, CharmapCodePages, testing::ValuesIn(CHARMAP_PAGES),
                         [](const testing::TestParamInfo<CharmapPage>& param) {
                             return std::to_string(param.param.codePage);
                         });

// The national letters in place of ASCII's brackets, and the diacritic that
// goes ahead of its letter in T.61 and ISO 6937, in running text.
TEST(CharmapCodePagesInText, ReadAndWriteTheirOwnLetters) {
    struct Row {
        uint32_t codePage;
        WideString text;
        std::string bytes;
    } rows[] = {
        {20105, QT("a\u00A4\u203E"), "a$~"},
        {20106, QT("\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00DF\u00A7"), "[\\]{|}~@"},
        {20107, QT("\u00C4\u00D6\u00C5\u00E4\u00F6\u00E5"), "[\\]{|}"},
        {20108, QT("\u00C6\u00D8\u00E6\u00F8"), "[\\{|"},
        {20261, QT("\u00E9t\u00E9 \u00C7a"), "\xC2" "et\xC2" "e \xCB" "Ca"},
        {20269, QT("na\u00EFve \u00A4"), "na\xC8" "ive \xA8"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.codePage);
        if (!IsCodePageAvailable(row.codePage) || !OWN_TABLES) continue;
        EXPECT_EQ(Encode(row.codePage, row.text, nullptr), row.bytes);
        EXPECT_EQ(Decode(row.codePage, row.bytes), row.text);
    }
}

}  // namespace
