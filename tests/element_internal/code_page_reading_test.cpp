// SPDX-License-Identifier: MIT
// The byte reader of the table code pages decodes every byte and every pair
// it takes exactly as the platform's conversion does, and refuses what would
// let the conversion take a markup byte into a character.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "element/code_page_reading.h"
#include "element/unit_scan.h"
#include "platform/codepages/code_page_conversion.h"

namespace qor {
namespace {

// The code pages the platform decodes by a table of its own.
std::vector<uint32_t> TableCodePages() {
    std::vector<uint32_t> pages;
    for (uint32_t page = 4; page < 65536; ++page) {
        if (platform::ConversionTable(page) != nullptr) pages.push_back(page);
    }
    return pages;
}

WideString Converted(uint32_t page, const unsigned char* bytes, size_t count) {
    WideChar out[80];
    const int n = platform::MultiByteToWideChar(page, 0, reinterpret_cast<const char*>(bytes), int(count),
                                                out, 80);
    return WideString(out, size_t(n));
}

// Decodes count bytes at bytes, which are followed by 16 readable bytes.
bool Decoded(const CCodePageReading& reading, const unsigned char* bytes, size_t count, WideString& text) {
    WideChar room[32];
    WideChar* out = room;
    if (!reading.Decode(bytes, bytes + count, bytes + count + 16, out)) return false;
    text.assign(room, size_t(out - room));
    return true;
}

TEST(CodePageReading, DecodesEveryByteAndPairItTakesAsTheConversionDoes) {
    const std::vector<uint32_t> pages = TableCodePages();
    if (pages.empty()) GTEST_SKIP() << "the system converts every code page here";
    size_t readable = 0;
    for (uint32_t page : pages) {
        SCOPED_TRACE("code page " + std::to_string(page));
        const platform::CodePageTable& table = *platform::ConversionTable(page);
        CCodePageReading reading;
        std::unique_ptr<uint16_t[]> pairs;
        if (!reading.Prepare(table, pairs)) continue;
        ++readable;
        unsigned char bytes[20] = {};
        size_t taken = 0;
        for (unsigned first = 1; first < 256; ++first) {
            bytes[0] = static_cast<unsigned char>(first);
            bytes[1] = 0;
            WideString text;
            const bool alone = Decoded(reading, bytes, 1, text);
            ASSERT_EQ(reading.Covers(bytes, bytes + 1), alone) << first;
            if (alone) {
                ASSERT_EQ(text, Converted(page, bytes, 1)) << first;
                ASSERT_EQ(text.size(), 1u);
                ASSERT_TRUE(first < 0x80 || text[0] >= 0x80) << first;
            }
            if (first < 0x80) {
                ASSERT_TRUE(alone) << "ASCII " << first;
            }
            for (unsigned second = 1; !alone && table.leadRows != nullptr && second < 256; ++second) {
                bytes[1] = static_cast<unsigned char>(second);
                const bool pair = Decoded(reading, bytes, 2, text);
                ASSERT_EQ(reading.Covers(bytes, bytes + 2), pair) << first << " " << second;
                if (!pair) continue;
                ++taken;
                // One character of two bytes, never one of markup.
                ASSERT_EQ(text, Converted(page, bytes, 2)) << first << " " << second;
                ASSERT_EQ(text.size(), 1u);
                ASSERT_GE(text[0], 0x80u);
                ASSERT_GE(second, 0x40u);
                // A lead byte at a piece's end is refused, and is not one
                // character when walked over.
                ASSERT_FALSE(Decoded(reading, bytes, 1, text));
                ASSERT_EQ(reading.Walk(bytes, bytes + 1), bytes + 2);
            }
        }
        if (page == 932 || page == 936 || page == 949 || page == 950) {
            EXPECT_GT(taken, 7000u);
        }
    }
    EXPECT_GT(readable, 20u);
}

TEST(CodePageReading, TakesTheCommonCodePagesAndRefusesWhatIsNotOneToOne) {
    if (platform::ConversionTable(932) == nullptr) GTEST_SKIP() << "the system converts every code page here";
    for (uint32_t page : {932u, 936u, 949u, 950u, 1250u, 1251u, 1252u, 437u, 0u}) {
        CCodePageReading reading;
        std::unique_ptr<uint16_t[]> pairs;
        EXPECT_TRUE(reading.Prepare(*platform::ConversionTable(page), pairs)) << page;
    }
    // Code pages whose bytes below 0x80 are not all ASCII (the national
    // variants of IA5, T.61).
    for (uint32_t page : {20105u, 20106u, 20107u, 20108u, 20261u}) {
        const platform::CodePageTable* table = platform::ConversionTable(page);
        ASSERT_NE(table, nullptr) << page;
        CCodePageReading reading;
        std::unique_ptr<uint16_t[]> pairs;
        EXPECT_FALSE(reading.Prepare(*table, pairs)) << page;
    }
    CCodePageReading sjis;
    std::unique_ptr<uint16_t[]> sjisPairs;
    ASSERT_TRUE(sjis.Prepare(*platform::ConversionTable(932), sjisPairs));
    struct Row {
        const char* bytes;
        bool whole;
        const char* note;
    } rows[] = {
        {"a\x82\xa0z", true, "a pair"},
        {"\x81\x45", true, "the middle dot, which is also what an undefined pair decodes to"},
        {"\x81\x5c\x81\x5b\x81\x5d", true, "pairs whose second bytes are \\ [ ]"},
        {"\xb1\xa0\x80\xfd", true, "half-width katakana and the bytes that map to code points of their own"},
        {"\x82<", false, "a lead byte before markup"},
        {"\x82\"", false, "a lead byte before a quote"},
        {"\x82", false, "a lead byte at the end"},
        {"\x82\x7f", false, "a pair that maps to the default character"},
        {"\x85\x40", false, "a lead byte without pairs"},
        {"\xa8\x40", true, "no pair: 0xA8 is a character, @ another"},
    };
    for (const Row& row : rows) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(row.bytes);
        const size_t n = std::char_traits<char>::length(row.bytes);
        std::string padded(row.bytes, n);
        padded.append(16, '\0');
        WideString text;
        const bool decoded = Decoded(sjis, reinterpret_cast<const unsigned char*>(padded.data()), n, text);
        EXPECT_EQ(decoded, row.whole) << row.note;
        EXPECT_EQ(sjis.Covers(bytes, bytes + n), row.whole) << row.note;
        if (decoded) {
            EXPECT_EQ(text, Converted(932, bytes, n)) << row.note;
        }
    }
}

TEST(CodePageReading, SharesOneReadingOfATableAmongThreads) {
    if (platform::ConversionTable(1251) == nullptr) GTEST_SKIP() << "the system converts every code page here";
    for (uint32_t page : {1251u, 949u}) {
        const platform::CodePageTable& table = *platform::ConversionTable(page);
        std::vector<const CCodePageReading*> got(8, nullptr);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < got.size(); ++i) {
            threads.emplace_back([&, i] { got[i] = CCodePageReading::Shared(table); });
        }
        for (std::thread& thread : threads) thread.join();
        ASSERT_NE(got[0], nullptr) << page;
        for (const CCodePageReading* reading : got) EXPECT_EQ(reading, got[0]) << page;
        // Cyrillic in 1251, a Hangul pair in 949; 16 readable bytes after.
        const unsigned char text[24] = {0xC0, 0xC1, ' ', 0xB0, 0xA1};
        WideString decoded;
        ASSERT_TRUE(Decoded(*got[0], text, 5, decoded)) << page;
        EXPECT_EQ(decoded, Converted(page, text, 5)) << page;
    }
    // A table whose bytes below 0x80 are not all ASCII has no reading.
    EXPECT_EQ(CCodePageReading::Shared(*platform::ConversionTable(20105)), nullptr);
}

// Values of many characters: runs of pairs with lone ASCII bytes between
// them, single bytes, and now and then a refused pair, a lead byte before
// markup or one at the end. A value decodes when its bytes are whole
// characters, to what the conversion makes of them.
TEST(CodePageReading, DecodesRunsOfCharactersAsTheConversionDoes) {
    if (platform::ConversionTable(932) == nullptr) GTEST_SKIP() << "the system converts every code page here";
    std::mt19937 random(5);
    for (uint32_t page : {932u, 936u, 949u, 950u}) {
        SCOPED_TRACE("code page " + std::to_string(page));
        const platform::CodePageTable& table = *platform::ConversionTable(page);
        const CCodePageReading* reading = CCodePageReading::Shared(table);
        ASSERT_NE(reading, nullptr);
        ASSERT_EQ(CCodePageReading::Shared(table), reading);
        std::vector<std::string> pairs, singles, refused = {"\x81", "\x81<"};
        for (unsigned first = 0x80; first < 0x100; ++first) {
            // The byte after a piece is read too.
            const unsigned char one[2] = {static_cast<unsigned char>(first), 0};
            if (reading->Covers(one, one + 1)) singles.emplace_back(1, char(first));
            for (unsigned second = 0x40; reading->IsLead(first) && second < 0x100; ++second) {
                const unsigned char two[3] = {static_cast<unsigned char>(first), static_cast<unsigned char>(second), 0};
                std::string& to = reading->Covers(two, two + 2) ? pairs.emplace_back() : refused.emplace_back();
                to.assign(reinterpret_cast<const char*>(two), 2);
            }
        }
        ASSERT_GT(pairs.size(), 7000u);
        for (int round = 0; round < 3000; ++round) {
            std::string bytes;
            const size_t count = random() % 30;
            for (size_t i = 0; i < count; ++i) {
                const unsigned pick = unsigned(random() % 40);
                if (pick == 0) {
                    bytes += refused[random() % refused.size()];
                } else if (pick < 4) {
                    bytes += random() % 2 == 0 ? " " : "ab";
                } else if (pick < 6 && !singles.empty()) {
                    bytes += singles[random() % singles.size()];
                } else {
                    bytes += pairs[random() % pairs.size()];
                }
            }
            const size_t length = bytes.size();
            bytes.append(16, '\0');
            const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
            for (size_t cut = 0; cut < 2 && cut <= length; ++cut) {
                const unsigned char* to = from + length - cut;
                const bool whole = reading->Covers(from, to);
                WideChar room[80];
                WideChar* out = room;
                for (const unsigned char* limit : {to, from + bytes.size()}) {
                    out = room;
                    ASSERT_EQ(reading->Decode(from, to, limit, out), whole) << bytes;
                }
                if (!whole) continue;
                ASSERT_EQ(WideString(room, size_t(out - room)), Converted(page, from, size_t(to - from))) << bytes;
            }
        }
    }
}

// The decoder of sixteen bytes a step against the one of a character a
// step, on random pieces of every code page read as bytes: pairs (whose
// second bytes are often leads themselves), ASCII, single bytes, and now
// and then a refused pair or byte, a zero byte, a lead byte at the end.
// Reads stop at limit and writes at 16 units past the piece's length, which
// the sanitizers hold it to.
TEST(CodePageReading, DecodesSixteenBytesAStepAsACharacterAtATime) {
#if QOR_UNIT_SCAN_SSE2
    const std::vector<uint32_t> pages = TableCodePages();
    if (pages.empty()) GTEST_SKIP() << "the system converts every code page here";
    std::mt19937 random(11);
    size_t decoded = 0;
    for (uint32_t page : pages) {
        SCOPED_TRACE("code page " + std::to_string(page));
        const CCodePageReading* reading = CCodePageReading::Shared(*platform::ConversionTable(page));
        if (reading == nullptr) continue;
        std::vector<std::string> pairs, singles;
        for (unsigned first = 0x80; first < 0x100; ++first) {
            const unsigned char one[2] = {static_cast<unsigned char>(first), 0};
            if (reading->Covers(one, one + 1)) singles.emplace_back(1, char(first));
            for (unsigned second = 0x40; reading->IsLead(first) && second < 0x100; ++second) {
                const unsigned char two[3] = {static_cast<unsigned char>(first), static_cast<unsigned char>(second), 0};
                if (reading->Covers(two, two + 2)) pairs.emplace_back(reinterpret_cast<const char*>(two), 2);
            }
        }
        for (int round = 0; round < 1500; ++round) {
            std::string piece;
            const size_t count = random() % 48;
            const unsigned oddity = unsigned(random() % 4);
            for (size_t i = 0; i < count; ++i) {
                const unsigned pick = unsigned(random() % 100);
                if (pick < oddity) {
                    piece += char(random() % 4 == 0 ? 0 : random() % 256);  // any byte, or zero
                } else if (pick < 20) {
                    piece += "ab -"[random() % 4];
                } else if (pick < 30 && !singles.empty()) {
                    piece += singles[random() % singles.size()];
                } else if (!pairs.empty()) {
                    piece += pairs[random() % pairs.size()];
                } else {
                    piece += char(0x41 + random() % 26);
                }
            }
            for (size_t cut = 0; cut < 2 && cut <= piece.size(); ++cut) {
                const size_t length = piece.size() - cut;
                for (const size_t after : {size_t(0), size_t(1 + random() % 20)}) {
                    std::vector<unsigned char> bytes(piece.begin(), piece.begin() + ptrdiff_t(length));
                    for (size_t k = 0; k < after; ++k) bytes.push_back(static_cast<unsigned char>(random()));
                    const unsigned char* from = bytes.data();
                    const unsigned char* to = from + length;
                    const unsigned char* limit = from + bytes.size();
                    std::vector<WideChar> expected(length + 16), got(length + 16);
                    WideChar* expectedEnd = expected.data();
                    WideChar* gotEnd = got.data();
                    const bool whole = reading->DecodeScalar(from, to, limit, expectedEnd);
                    ASSERT_EQ(reading->Decode(from, to, limit, gotEnd), whole) << piece;
                    if (!whole) continue;
                    ++decoded;
                    ASSERT_EQ(WideString(got.data(), size_t(gotEnd - got.data())),
                              WideString(expected.data(), size_t(expectedEnd - expected.data())))
                        << piece;
                }
            }
        }
    }
    EXPECT_GT(decoded, 10000u);
#else
    GTEST_SKIP() << "no vector form on this target";
#endif
}

}  // namespace
}  // namespace qor
