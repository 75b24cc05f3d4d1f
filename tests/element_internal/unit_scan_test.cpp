// SPDX-License-Identifier: MIT
// The vector searches of the strict loader give what the unit-by-unit ones
// give, at every length, offset and position of the unit sought.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "element/unit_scan.h"

namespace qor {
namespace {

// Holds each search to its scalar twin on runs of 0 to 69 units. The dispatching form is checked
// in every build and the vector form only where SSE2 is compiled in. The seed is fixed, so a
// failing case comes back on the next run.
template <class Unit>
void ExpectSearchesAgree() {
    std::mt19937 random(7);
    const Unit alphabet[] = {Unit('a'), Unit('<'), Unit('"'), Unit('&'), Unit(0x80), Unit(0)};
    for (size_t length = 0; length < 70; ++length) {
        for (int round = 0; round < 40; ++round) {
            // One unit more than the run, so that a run of length 0 still has storage. That unit
            // is filled like the others and lies just past end, so a search that reads one too far
            // can meet a match there.
            std::vector<Unit> units(length + 1);
            // Mostly one unit, so that a match lies anywhere or nowhere.
            for (Unit& unit : units) unit = random() % 8 == 0 ? alphabet[random() % 6] : Unit('a');
            // Starts 0 to 2 units in, which varies the alignment. The second remainder keeps begin
            // from passing end: at length 1 an offset of 2 becomes 0, while an offset of 1 gives
            // an empty run.
            const Unit* begin = units.data() + (length > 0 ? random() % 3 % (length + 1) : 0);
            const Unit* end = units.data() + length;
            for (Unit a : alphabet) {
                // The last choice makes both sought units the same, a case the two-unit search
                // must take as well.
                for (Unit b : {Unit('<'), Unit('"'), a}) {
#if QOR_UNIT_SCAN_SSE2
                    ASSERT_EQ(scan::FindEitherVector(begin, end, a, b), scan::FindEitherScalar(begin, end, a, b));
#endif
                    ASSERT_EQ(scan::FindEither(begin, end, a, b), scan::FindEitherScalar(begin, end, a, b));
                }
#if QOR_UNIT_SCAN_SSE2
                ASSERT_EQ(scan::HoldsVector(begin, end, a), scan::HoldsScalar(begin, end, a));
#endif
                ASSERT_EQ(scan::Holds(begin, end, a), scan::HoldsScalar(begin, end, a));
            }
        }
    }
}

TEST(UnitScan, VectorSearchesAgreeWithTheScalarOnes) {
    ExpectSearchesAgree<unsigned char>();
    ExpectSearchesAgree<WideChar>();
}

// Up to the longest count the vector form takes, where each byte lane of
// its sum is full: every byte above 0x7F, none, or a few.
TEST(UnitScan, HighBytesAreCountedAsTheScalarCountDoes) {
    std::mt19937 random(5);
    // Lengths stand on both sides of one 16-byte block, then at one that is no multiple of 16 (100
    // is six blocks and 4 bytes), then at the largest.
    for (const size_t length : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(100), size_t(4080)}) {
        for (const unsigned odds : {0u, 1u, 8u, 16u}) {
            std::vector<unsigned char> bytes(length);
            // The remainder runs from 0 to 15, so odds of 0 give no high byte, 1 about one in
            // sixteen, 8 half, and 16 nothing else. Storing into a byte drops the upper bits of
            // random(), and the 0x80 survives.
            for (unsigned char& byte : bytes) byte = random() % 16 < odds ? 0x80 | random() : random() & 0x7F;
            ASSERT_EQ(scan::CountHighBytes(bytes.data(), length), scan::CountHighBytesScalar(bytes.data(), length));
        }
    }
    // 4080 is 16 times 255: with every byte high, each of sixteen byte lanes reaches 255, the most
    // it can hold, and one block more would wrap it to 0. The expected count is a literal here, so
    // this check does not lean on the scalar form.
    std::vector<unsigned char> high(4080, 0xFF);
    EXPECT_EQ(scan::CountHighBytes(high.data(), high.size()), 4080u);
}

TEST(UnitScan, WideningStopsAtTheFirstByteAboveAscii) {
    std::mt19937 random(11);
    for (size_t length = 0; length < 70; ++length) {
        for (int round = 0; round < 40; ++round) {
            // 16 readable bytes past every run, as the loader has them.
            std::vector<unsigned char> bytes(length + 16);
            // The bytes past the run are drawn the same way, so a 0xC3 may stand right behind it.
            // It must not shorten the count, which ends at length.
            for (unsigned char& byte : bytes) byte = random() % 12 == 0 ? 0xC3 : 'a' + random() % 26;
            std::vector<WideChar> scalar(length + 16), vector(length + 16);
            const size_t expected = scan::WidenAsciiScalar(bytes.data(), length, scalar.data());
            const size_t got = scan::WidenAscii(bytes.data(), length, bytes.data() + bytes.size(), vector.data());
            ASSERT_EQ(got, expected);
            // Only the units before the stop are compared; whatever a call leaves behind them in
            // its output is not checked.
            for (size_t i = 0; i < got; ++i) ASSERT_EQ(vector[i], scalar[i]);
#if QOR_UNIT_SCAN_SSE2
            ASSERT_EQ(scan::WidenAsciiVector(bytes.data(), length, vector.data()), expected);
#endif
        }
    }
}

// Two guard units stand before the output and eighteen after it, and all must survive. The input
// has no padding either, unlike in the test above, so this form must manage with exactly length
// readable bytes.
TEST(UnitScan, ExactWideningWritesTheRunAndNothingPastIt) {
    const WideChar GUARD = 0xFFFF;
    for (size_t length = 0; length < 70; ++length) {
        std::vector<unsigned char> bytes(length);
        // The values run from 33 to 122, all ASCII. As 7 and 90 share no factor, no value repeats
        // within 70 bytes, so a unit written to the wrong place shows. None can equal the guard.
        for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>('!' + (i * 7) % 90);
        std::vector<WideChar> out(length + 20, GUARD);
        scan::WidenAsciiExact(bytes.data(), length, out.data() + 2);
        for (size_t i = 0; i < 2; ++i) ASSERT_EQ(out[i], GUARD);
        for (size_t i = 0; i < length; ++i) ASSERT_EQ(out[2 + i], WideChar(bytes[i])) << length;
        for (size_t i = length + 2; i < out.size(); ++i) ASSERT_EQ(out[i], GUARD) << length;
    }
}

// Runs of two- and three-byte sequences, broken by ASCII, by bytes of the
// other length, by overlong leads (C0, C1, E0 80), surrogates (ED A0) and
// stray continuation bytes.
TEST(UnitScan, SequenceRunsDecodeAsTheScalarOnesDo) {
    std::mt19937 random(13);
    const std::vector<std::vector<unsigned char>> pieces = {
        {0xD0, 0x9F}, {0xD1, 0x80}, {0xC2, 0x80}, {0xDF, 0xBF}, {'a'},        {0xC1, 0xBF}, {0xC0, 0x80},
        {0xD0, 0x41}, {0x80},       {0xE6, 0x97, 0xA5}, {0xE0, 0xA0, 0x80}, {0xEF, 0xBF, 0xBF},
        {0xE0, 0x9F, 0xBF}, {0xED, 0xA0, 0x80}, {0xED, 0x9F, 0xBF}, {0xE3, 0x81}, {0xF0, 0x9F, 0x98, 0x80}};
    for (int round = 0; round < 4000; ++round) {
        // Mostly one length, so that long runs occur.
        const size_t usual = round % 2 == 0 ? 0 : 9;
        std::vector<unsigned char> bytes;
        const size_t count = random() % 24;
        for (size_t i = 0; i < count; ++i) {
            // Three picks in four come from two neighbouring pieces: indices 0 and 1 are two-byte
            // sequences, 9 and 10 three-byte ones. The order of the table matters, since usual
            // points into it.
            const auto& piece = random() % 4 != 0 ? pieces[usual + random() % 2] : pieces[random() % pieces.size()];
            bytes.insert(bytes.end(), piece.begin(), piece.end());
        }
        const size_t length = bytes.size();
        // The padding is ASCII, so it cannot complete a sequence that the last piece leaves short,
        // such as E3 81.
        bytes.resize(length + 16, 'z');
        std::vector<WideChar> scalar(length + 16), vector(length + 16);
        // Starting one or two bytes in may land inside a sequence, so that the run begins with a
        // continuation byte.
        for (size_t start = 0; start < 3 && start <= length; ++start) {
            const size_t n = length - start;
            // The result counts the bytes taken, not the units written, hence the division by 2
            // here and by 3 for the three-byte runs.
            const size_t expected = scan::DecodeTwoByteRunScalar(bytes.data() + start, n, scalar.data());
            ASSERT_EQ(expected % 2, 0u);
            ASSERT_EQ(scan::DecodeTwoByteRun(bytes.data() + start, n, vector.data()), expected);
            for (size_t i = 0; i < expected / 2; ++i) ASSERT_EQ(vector[i], scalar[i]);
#if QOR_UNIT_SCAN_SSE2
            ASSERT_EQ(scan::DecodeTwoByteRunVector(bytes.data() + start, n, vector.data()), expected);
            for (size_t i = 0; i < expected / 2; ++i) ASSERT_EQ(vector[i], scalar[i]);
#endif
            // A last piece in one block where the bytes past the run can be
            // read, and where none can; and runs cut short of sequences
            // that go on.
            std::vector<WideChar> shorterUnits(length + 16);
            for (const unsigned char* limit : {bytes.data() + bytes.size(), bytes.data() + length}) {
                // With a cut of 1, a run ending in D1 80 ends at D1 while the 80 is still there to
                // read. The decoder must leave the D1 alone, because n - cut bounds what it may
                // take and limit only what it may read.
                for (size_t cut = 0; cut < 4 && cut <= n; ++cut) {
                    const unsigned char* from = bytes.data() + start;
                    const size_t two = scan::DecodeTwoByteRunScalar(from, n - cut, shorterUnits.data());
                    // Cleared before each call, so that right units left by an earlier call cannot
                    // hide ones that this call failed to write.
                    std::fill(vector.begin(), vector.end(), WideChar(0));
                    ASSERT_EQ(scan::DecodeTwoByteRun(from, n - cut, vector.data(), limit), two);
                    for (size_t i = 0; i < two / 2; ++i) ASSERT_EQ(vector[i], shorterUnits[i]);
                    // The shuffled blocks of three-byte sequences likewise.
                    const size_t three = scan::DecodeThreeByteRunScalar(from, n - cut, shorterUnits.data());
                    std::fill(vector.begin(), vector.end(), WideChar(0));
                    ASSERT_EQ(scan::DecodeThreeByteRun(from, n - cut, limit, vector.data()), three);
                    for (size_t i = 0; i < three / 3; ++i) ASSERT_EQ(vector[i], shorterUnits[i]);
#if QOR_UNIT_SCAN_SSSE3
                    if (scan::HasByteShuffle()) {
                        ASSERT_EQ(scan::DecodeThreeByteRunShuffle(from, n - cut, limit, vector.data()), three);
                        for (size_t i = 0; i < three / 3; ++i) ASSERT_EQ(vector[i], shorterUnits[i]);
                    }
#endif
                }
            }
            // Every sequence the runs take is what a plain decoder makes of it.
            const size_t three = scan::DecodeThreeByteRunScalar(bytes.data() + start, n, scalar.data());
            // The scalar form is the reference above, so it is itself checked here against the bit
            // layout: E6 97 A5 gives 0x6000 | 0x5C0 | 0x25 = 0x65E5. Values below 0x800 would be
            // overlong, and D800 to DFFF are surrogates.
            for (size_t i = 0; i < three / 3; ++i) {
                const unsigned char* b = bytes.data() + start + 3 * i;
                ASSERT_EQ(scalar[i], WideChar((b[0] & 0x0F) << 12 | (b[1] & 0x3F) << 6 | (b[2] & 0x3F)));
                ASSERT_FALSE(scalar[i] < 0x800 || (scalar[i] >= 0xD800 && scalar[i] <= 0xDFFF));
            }
            // The run must also not stop early: if three bytes remain, they may not form a
            // sequence it should have taken. E0 9F BF gives 0x7FF and ED A0 80 gives 0xD800, so
            // both rightly end a run.
            if (three + 3 <= n) {
                const unsigned char* b = bytes.data() + start + three;
                const unsigned v = (b[0] & 0x0Fu) << 12 | (b[1] & 0x3Fu) << 6 | (b[2] & 0x3Fu);
                const bool wellFormed = (b[0] & 0xF0) == 0xE0 && (b[1] & 0xC0) == 0x80 && (b[2] & 0xC0) == 0x80 &&
                                        v >= 0x800 && !(v >= 0xD800 && v <= 0xDFFF);
                ASSERT_FALSE(wellFormed);
            }
        }
    }
}

// The accepted rows hold the first and last characters of the two-, three- and four-byte forms and
// both neighbours of the surrogates. Refused ones lie just outside: F0 8F BF BF would be U+FFFF in
// four bytes, and F4 90 80 80 would be U+110000.
TEST(UnitScan, CharacterByCharacterUtf8DecoderTakesWellFormedSequencesOnly) {
    struct Row {
        const char* bytes;
        std::vector<WideChar> units;  // empty: refused
    } rows[] = {
        {"a\xc2\x80\xdf\xbf", {'a', 0x80, 0x7FF}},
        {"\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xef\xbf\xbf", {0x800, 0xD7FF, 0xE000, 0xFFFF}},
        {"\xf0\x90\x80\x80\xf4\x8f\xbf\xbf", {0xD800, 0xDC00, 0xDBFF, 0xDFFF}},
        {"\xc0\x80", {}},          {"\xc1\xbf", {}},         {"\xe0\x9f\xbf", {}},
        {"\xed\xa0\x80", {}},     {"\xed\xbf\xbf", {}},    {"\xf0\x8f\xbf\xbf", {}},
        {"\xf4\x90\x80\x80", {}}, {"\xf5\x80\x80\x80", {}}, {"\x80", {}},
        {"\xd0", {}},               {"\xe3\x81", {}},         {"\xd0\xc0", {}},
    };
    for (const Row& row : rows) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(row.bytes);
        WideChar room[16];
        WideChar* out = room;
        const bool decoded = scan::DecodeUtf8Scalar(bytes, bytes + std::char_traits<char>::length(row.bytes), out);
        EXPECT_EQ(decoded, !row.units.empty()) << row.bytes;
        // For a refused row the expected list is empty, so out must still equal room after the
        // failure.
        EXPECT_EQ(std::vector<WideChar>(room, out), row.units) << row.bytes;
    }
}

// Whole values: words of two-byte sequences with lone spaces and hyphens
// between, phrases of three-byte ones, four-byte ones, ASCII, and every
// kind of bad sequence among them, cut anywhere and with and without
// readable bytes past the value.
TEST(UnitScan, Utf8ValuesDecodeAsTheCharacterByCharacterDecoderDoes) {
    std::mt19937 random(17);
    const std::vector<std::vector<unsigned char>> pieces = {
        {0xD0, 0x9C}, {0xD0, 0xBE}, {0xD1, 0x91}, {' '}, {'-'}, {0xE6, 0x9D, 0xB1}, {0xE4, 0xBA, 0xAC},
        {'a'}, {0xC2, 0x80}, {0xDF, 0xBF}, {0xEF, 0xBF, 0xBF}, {0xF0, 0x9F, 0x98, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF},
        // Bad: overlong, surrogate, stray continuation, short, above U+10FFFF, bad leads.
        {0xC1, 0xBF}, {0xE0, 0x9F, 0xBF}, {0xED, 0xA0, 0x80}, {0x80}, {0xD0, 0x41}, {0xE3, 0x81, 0x41},
        {0xF4, 0x90, 0x80, 0x80}, {0xF0, 0x8F, 0xBF, 0xBF}, {0xF5, 0x80, 0x80, 0x80}, {0xFF}, {0xE3, 0x81}};
    // The picks below rely on the table's order: 0 to 2 are two-byte sequences, 3 and 4 the space
    // and hyphen, 5 and 6 three-byte ones. A well-formed piece added to the table must go before
    // the bad ones and raise this count.
    constexpr size_t GOOD = 13;  // the pieces before this one are well-formed
    using Decoder = bool (*)(const unsigned char*, const unsigned char*, const unsigned char*, WideChar*&);
    std::vector<std::pair<const char*, Decoder>> decoders = {{"the chosen one", scan::DecodeUtf8}};
#if QOR_UNIT_SCAN_SSE2
    decoders.emplace_back("SSE2", scan::DecodeUtf8Runs<false>);
#endif
#if QOR_UNIT_SCAN_SSSE3
    if (scan::HasByteShuffle()) decoders.emplace_back("SSSE3", scan::DecodeUtf8Shuffle);
#endif
    for (int round = 0; round < 6000; ++round) {
        // Mostly words of one kind with lone ASCII bytes between, so that long
        // runs occur; now and then a bad piece.
        const size_t kind = round % 3;
        std::vector<unsigned char> bytes;
        const size_t count = random() % 40;
        for (size_t i = 0; i < count; ++i) {
            // One pick in sixteen takes any piece, and 11 of the 24 are bad, so about one piece in
            // 35 is bad and many values stay well-formed. Three in sixteen are a space or hyphen,
            // and the rest follow the round's kind.
            const unsigned pick = unsigned(random() % 16);
            size_t piece;
            if (pick == 0) {
                piece = random() % pieces.size();
            } else if (pick < 4) {
                piece = 3 + random() % 2;
            } else if (kind == 0) {
                piece = random() % 3;
            } else if (kind == 1) {
                piece = 5 + random() % 2;
            } else {
                piece = random() % GOOD;
            }
            bytes.insert(bytes.end(), pieces[piece].begin(), pieces[piece].end());
        }
        const size_t length = bytes.size();
        // The padding is a two-byte lead, so the bytes past the value look like more text of the
        // same sort; a decoder that takes them as part of the value gives a different result.
        bytes.resize(length + 24, 0xD0);
        for (size_t start = 0; start < 3 && start <= length; ++start) {
            for (size_t cut = 0; cut < 3 && start + cut <= length; ++cut) {
                const unsigned char* from = bytes.data() + start;
                const unsigned char* to = bytes.data() + length - cut;
                // No sequence gives more units than it has bytes (four bytes give two), so length
                // units always suffice, with sixteen to spare.
                std::vector<WideChar> expected(length + 16, 0), got(length + 16, 0);
                WideChar* expectedEnd = expected.data();
                const bool wellFormed = scan::DecodeUtf8Scalar(from, to, expectedEnd);
                for (const auto& [decoderName, decoder] : decoders) {
                    for (const unsigned char* limit : {bytes.data() + bytes.size(), bytes.data() + length}) {
                        SCOPED_TRACE(decoderName);
                        WideChar* gotEnd = got.data();
                        ASSERT_EQ(decoder(from, to, limit, gotEnd), wellFormed);
                        // On refusal the output pointer must be back where it began; units already
                        // written before the bad sequence may remain and are not compared.
                        if (!wellFormed) {
                            ASSERT_EQ(gotEnd, got.data());
                            continue;
                        }
                        ASSERT_EQ(gotEnd - got.data(), expectedEnd - expected.data());
                        for (size_t i = 0; i < size_t(expectedEnd - expected.data()); ++i) {
                            ASSERT_EQ(got[i], expected[i]) << i;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace qor
