// SPDX-License-Identifier: MIT
// The UTF-8 codec's short cuts (ASCII runs copied in blocks, well-formed
// two- and three-byte forms decoded directly, runs of non-ASCII sequences
// and units without a new ASCII scan between them, the vector blocks of the
// encoder) give exactly what a plain reading of the rules gives: the same
// units, the same counts, and the same refusal when the room is short.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/codepages/utf8_codec.h"

namespace {

using qor::WideChar;
using Bytes = std::vector<unsigned char>;
using Units = std::vector<WideChar>;

// The conversions written out plainly from the rules, one sequence or unit
// at a time and with none of the codec's steps, as the reference: the whole
// result is made first and then copied if it fits.
namespace reference {

constexpr uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Which second bytes carry a lead into a well-formed sequence, and how many
// bytes the sequence has; a lead that begins none has no row.
struct CLeadRow {
    unsigned char first, last;  // the leads
    unsigned char secondLow, secondHigh;
    size_t length;
};

const CLeadRow LEAD_ROWS[] = {
    {0xC2, 0xDF, 0x80, 0xBF, 2},
    {0xE0, 0xE0, 0xA0, 0xBF, 3},  // below: overlong
    {0xE1, 0xEC, 0x80, 0xBF, 3},
    {0xED, 0xED, 0x80, 0x9F, 3},  // above: surrogates
    {0xEE, 0xEF, 0x80, 0xBF, 3},
    {0xF0, 0xF0, 0x90, 0xBF, 4},  // below: overlong
    {0xF1, 0xF3, 0x80, 0xBF, 4},
    {0xF4, 0xF4, 0x80, 0x8F, 4},  // above: past U+10FFFF
};

bool IsTrail(unsigned char byte) { return byte >= 0x80 && byte <= 0xBF; }

// One U+FFFD covers a lead that begins no sequence, or a lead with the
// trail bytes that follow it while they could still complete it; a trail
// byte outside the lead's second-byte range is taken with the lead too
// (E0 80, ED A0, F0 80, F4 90 each make one U+FFFD) and ends it.
std::vector<uint32_t> CodePointsOf(const Bytes& bytes) {
    std::vector<uint32_t> points;
    size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = bytes[i];
        const CLeadRow* row = nullptr;
        for (const CLeadRow& r : LEAD_ROWS) {
            if (lead >= r.first && lead <= r.last) row = &r;
        }
        if (lead < 0x80 || !row) {
            points.push_back(lead < 0x80 ? lead : REPLACEMENT_CHARACTER);
            ++i;
            continue;
        }
        const size_t start = i++;
        if (i < bytes.size() && IsTrail(bytes[i]) &&
            (bytes[i] < row->secondLow || bytes[i] > row->secondHigh)) {
            points.push_back(REPLACEMENT_CHARACTER);
            ++i;
            continue;
        }
        while (i - start < row->length && i < bytes.size() && IsTrail(bytes[i])) ++i;
        if (i - start < row->length) {
            points.push_back(REPLACEMENT_CHARACTER);
            continue;
        }
        uint32_t value = lead & (0xFFu >> (row->length + 1));
        for (size_t k = start + 1; k < i; ++k) value = value << 6 | (bytes[k] & 0x3Fu);
        points.push_back(value);
    }
    return points;
}

// A pair makes one code point; a surrogate that is not half of one, U+FFFD.
std::vector<uint32_t> CodePointsOf(const Units& units) {
    std::vector<uint32_t> points;
    for (size_t i = 0; i < units.size(); ++i) {
        const uint32_t unit = units[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            points.push_back(0x10000 + (unit - 0xD800) * 0x400 + (units[i + 1] - 0xDC00u));
            ++i;
        } else {
            points.push_back(high || low ? REPLACEMENT_CHARACTER : unit);
        }
    }
    return points;
}

template <class Out>
int64_t Deliver(const std::vector<Out>& made, Out* destination, size_t capacity) {
    if (!destination) return int64_t(made.size());
    if (made.size() > capacity) return qor::platform::CONVERT_NO_ROOM;
    std::copy(made.begin(), made.end(), destination);
    return int64_t(made.size());
}

int64_t Utf8ToUtf16(const unsigned char* source, size_t length, WideChar* destination,
                    size_t capacity) {
    Units made;
    for (uint32_t point : CodePointsOf(Bytes(source, source + length))) {
        if (point >= 0x10000) {
            made.push_back(WideChar(0xD800 + (point - 0x10000) / 0x400));
            made.push_back(WideChar(0xDC00 + (point - 0x10000) % 0x400));
        } else {
            made.push_back(WideChar(point));
        }
    }
    return Deliver(made, destination, capacity);
}

int64_t Utf16ToUtf8(const WideChar* source, size_t length, unsigned char* destination,
                    size_t capacity) {
    Bytes made;
    for (uint32_t point : CodePointsOf(Units(source, source + length))) {
        const size_t count = point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
        const unsigned leads[] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};
        made.push_back(static_cast<unsigned char>(leads[count] | point >> (6 * (count - 1))));
        for (size_t k = count - 1; k-- > 0;) {
            made.push_back(static_cast<unsigned char>(0x80 | ((point >> (6 * k)) & 0x3F)));
        }
    }
    return Deliver(made, destination, capacity);
}

}  // namespace reference

// With room: what the call returns and what it wrote into a buffer of
// exactly that room (guarded), or only the count with no room at all.
template <class Convert, class In, class Out>
std::pair<int64_t, std::vector<Out>> Run(Convert convert, const std::vector<In>& in, int64_t room) {
    std::vector<Out> out(room < 0 ? 1 : size_t(room) + 1, Out(0x5A));
    const int64_t result =
        convert(in.data(), in.size(), room < 0 ? nullptr : out.data(), room < 0 ? 0 : size_t(room));
    if (room >= 0) {
        EXPECT_EQ(out[size_t(room)], Out(0x5A)) << "written past the room";
    }
    // What a refused call wrote is not part of its result.
    if (result > 0 && room >= 0) {
        out.resize(size_t(result));
    } else {
        out.clear();
    }
    return {result, out};
}

// Counting, and the rooms around the need and at the short end, the codec
// and the reference alike.
template <class Convert, class In, class Out>
void ExpectSameAtEachRoom(Convert codec, Convert expected, const std::vector<In>& in) {
    const auto counted = Run<Convert, In, Out>(expected, in, -1);
    ASSERT_EQ((Run<Convert, In, Out>(codec, in, -1)), counted);
    for (int64_t room = 0; room <= counted.first + 1; ++room) {
        if (room > 24 && room < counted.first - 3 && room % 37 != 0) continue;
        SCOPED_TRACE(room);
        ASSERT_EQ((Run<Convert, In, Out>(codec, in, room)), (Run<Convert, In, Out>(expected, in, room)));
    }
}

using DecodeFn = int64_t (*)(const unsigned char*, size_t, WideChar*, size_t);
using EncodeFn = int64_t (*)(const WideChar*, size_t, unsigned char*, size_t);

void ExpectSameDecoding(const Bytes& bytes) {
    ExpectSameAtEachRoom<DecodeFn, unsigned char, WideChar>(qor::platform::Utf8ToUtf16,
                                                             reference::Utf8ToUtf16, bytes);
}

void ExpectSameEncoding(const Units& units) {
    ExpectSameAtEachRoom<EncodeFn, WideChar, unsigned char>(qor::platform::Utf16ToUtf8,
                                                             reference::Utf16ToUtf8, units);
    ExpectSameAtEachRoom<EncodeFn, WideChar, unsigned char>(qor::platform::Utf16ToUtf8Portable,
                                                             reference::Utf16ToUtf8, units);
    ExpectSameAtEachRoom<EncodeFn, WideChar, unsigned char>(qor::platform::Utf16ToUtf8EightUnitBlocks,
                                                             reference::Utf16ToUtf8, units);
}

TEST(Utf8CodecPaths, DecodesEveryShortSequenceByTheRules) {
    // Every lead and second byte, with third and fourth bytes from each
    // class that decides a sequence, between ASCII and non-ASCII neighbours.
    const unsigned char thirds[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xE3, 0xFF};
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        SCOPED_TRACE(lead);
        for (unsigned second = 0; second <= 0xFF; ++second) {
            for (unsigned char third : thirds) {
                const unsigned char l = static_cast<unsigned char>(lead);
                const unsigned char s = static_cast<unsigned char>(second);
                for (const Bytes& bytes : {Bytes{l, s}, Bytes{l, s, third}, Bytes{0x41, l, s, third, 0x42},
                                           Bytes{0xC3, 0xA9, l, s, third, 0xBF, 0xE3}}) {
                    const auto counted = reference::Utf8ToUtf16(bytes.data(), bytes.size(), nullptr, 0);
                    ASSERT_EQ(qor::platform::Utf8ToUtf16(bytes.data(), bytes.size(), nullptr, 0), counted);
                    WideChar made[16];
                    WideChar expected[16];
                    ASSERT_EQ(qor::platform::Utf8ToUtf16(bytes.data(), bytes.size(), made, 16), counted);
                    reference::Utf8ToUtf16(bytes.data(), bytes.size(), expected, 16);
                    ASSERT_TRUE(std::equal(made, made + counted, expected));
                }
            }
        }
    }
}

TEST(Utf8CodecPaths, ConvertsRandomTextsByTheRulesWithEachRoom) {
    static const std::vector<Bytes> pieces = {
        {0x3C}, {0x61}, {0x00}, {0xC3, 0xA9}, {0xD0, 0x96}, {0xE3, 0x81, 0x82}, {0xEF, 0xBF, 0xBD},
        {0xF0, 0x9F, 0x98, 0x80}, {0xE3, 0x81}, {0x80}, {0xC0, 0xAF}, {0xE0, 0x80, 0x80},
        {0xED, 0xA0, 0x80}, {0xF4, 0x90, 0x80, 0x80}, {0xFF}, {0xF8, 0x88}};
    std::mt19937 random(65001);
    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE(round);
        Bytes bytes;
        const size_t count = random() % 30;
        for (size_t i = 0; i < count; ++i) {
            const Bytes& piece = pieces[random() % pieces.size()];
            // Runs of ASCII long enough for the sixteen-byte steps, too.
            const size_t repeat = random() % 8 == 0 ? 17 + random() % 20 : 1;
            for (size_t r = 0; r < repeat; ++r) bytes.insert(bytes.end(), piece.begin(), piece.end());
        }
        ExpectSameDecoding(bytes);
        Units units;
        for (size_t i = 0; i < count * 2; ++i) {
            const unsigned pick = random() % 8;
            const WideChar unit = pick < 3   ? WideChar(0x20 + random() % 0x60)
                                  : pick < 5 ? WideChar(0x80 + random() % 0xD780)
                                  : pick < 7 ? WideChar(0xD800 + random() % 0x800)
                                             : WideChar(0xE000 + random() % 0x2000);
            const size_t repeat = random() % 8 == 0 ? 9 + random() % 10 : 1;
            units.insert(units.end(), repeat, unit);
        }
        ExpectSameEncoding(units);
    }
}

TEST(Utf8CodecPaths, EncodesLongMixedRunsByTheRulesAcrossBlocks) {
    // Runs of one-, two- and three-byte units long enough for the blocks of
    // eight, with pairs, lone halves and the edges of each range placed at
    // every offset of a block, after ASCII runs of every length.
    const WideChar edges[] = {0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF};
    std::mt19937 random(1208);
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE(round);
        Units units(random() % 12, WideChar('a'));
        const size_t target = units.size() + 8 + random() % 120;
        while (units.size() < target) {
            const unsigned pick = random() % 16;
            if (pick < 4) {
                units.push_back(WideChar(0x20 + random() % 0x60));
            } else if (pick < 8) {
                units.push_back(WideChar(0x400 + random() % 0x60));
            } else if (pick < 12) {
                units.push_back(WideChar(0x3040 + random() % 0x6000));
            } else if (pick == 12) {
                units.push_back(edges[random() % 8]);
            } else if (pick == 13) {
                units.push_back(WideChar(0xD800 + random() % 0x400));
                units.push_back(WideChar(0xDC00 + random() % 0x400));
            } else if (pick == 14) {
                units.push_back(WideChar(0xD800 + random() % 0x800));
            } else if (random() % 4 == 0) {
                units.insert(units.end(), 9 + random() % 20, WideChar('x'));
            }
        }
        if (round % 3 == 0) units.push_back(WideChar(0xD800 + random() % 0x400));
        ExpectSameEncoding(units);
    }
}

TEST(Utf8CodecPaths, EncodesBlocksOfOneScriptByTheRules) {
    // Text of one kind of block for long stretches, as documents in one
    // script are, so that each block shape of the encoder is met many times:
    // the edges of the one-, two- and three-byte ranges among them, and a
    // pair or a lone half put at every offset of a block.
    struct CScript {
        const char* name;
        std::vector<WideChar> units;
    };
    const CScript scripts[] = {
        {"ASCII and two-byte", {0x20, 0x41, 0x7F, 0x80, 0xE9, 0x416, 0x44F, 0x7FF}},
        {"two-byte only", {0x80, 0x3B1, 0x416, 0x44F, 0x5D0, 0x7FF}},
        {"ASCII and three-byte", {0x20, 0x22, 0x7F, 0x800, 0x3042, 0x65E5, 0xD7FF, 0xE000, 0xFFFD, 0xFFFF}},
        {"three-byte only", {0x800, 0x3042, 0x65E5, 0x9AD8, 0xD7FF, 0xE000, 0xFFFF}},
        {"all three lengths", {0x3C, 0x7F, 0x80, 0x416, 0x7FF, 0x800, 0x65E5, 0xFFFF}},
    };
    const std::vector<std::vector<WideChar>> halves = {{}, {0xD83D, 0xDE00}, {0xD800}, {0xDFFF}, {0xDBFF, 0x41}};
    std::mt19937 random(20261225);
    for (const CScript& script : scripts) {
        SCOPED_TRACE(script.name);
        for (const std::vector<WideChar>& half : halves) {
            for (size_t offset = 0; offset < 24; ++offset) {
                SCOPED_TRACE(offset);
                Units units(offset % 3, WideChar('a'));
                for (size_t i = 0; i < 40 + offset; ++i) {
                    units.push_back(script.units[random() % script.units.size()]);
                }
                units.insert(units.begin() + ptrdiff_t(offset + offset % 3), half.begin(), half.end());
                ExpectSameEncoding(units);
            }
        }
    }
}

}  // namespace

#endif
