// SPDX-License-Identifier: MIT
// The UTF-8 codec's short cuts (well-formed two- and three-byte forms
// decoded directly, runs of non-ASCII sequences and units without a new
// ASCII scan between them) give exactly what the codec gave when it read
// one sequence at a time: the same units, the same counts, and the same
// refusal when the room is short.
#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/codepages/utf8_codec.h"

namespace {

using qor::WideChar;
using Bytes = std::vector<unsigned char>;
using Units = std::vector<WideChar>;

// The codec as it was before the short cuts, kept as the reference.
namespace reference {

constexpr uint32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Copies (or, with no destination, skips) the run of ASCII at the start of
// text, at most limit units, sixteen at a time while they last: files are
// mostly ASCII, and these loops are what make the common case cheap. The
// fixed-length inner loops are there for the compiler to vectorise.
size_t CopyAsciiBytes(const unsigned char* text, size_t limit, WideChar* out) {
    size_t i = 0;
    for (; limit - i >= 16; i += 16) {
        // Local copies, which nothing else can alias, let the widening
        // loop become vector code.
        uint64_t words[2];
        std::memcpy(words, text + i, 16);
        if ((words[0] | words[1]) & 0x8080808080808080ull) break;
        if (out) {
            unsigned char block[16];
            WideChar wide[16];
            std::memcpy(block, words, 16);
            for (size_t k = 0; k < 16; ++k) wide[k] = WideChar(block[k]);
            std::memcpy(out + i, wide, sizeof wide);
        }
    }
    for (; i < limit && text[i] < 0x80; ++i) {
        if (out) out[i] = WideChar(text[i]);
    }
    return i;
}

size_t CopyAsciiUnits(const WideChar* text, size_t limit, unsigned char* out) {
    size_t i = 0;
    for (; limit - i >= 8; i += 8) {
        uint64_t words[2];
        std::memcpy(words, text + i, 16);
        if ((words[0] | words[1]) & 0xFF80FF80FF80FF80ull) break;
        if (out) {
            WideChar block[8];
            unsigned char narrow[8];
            std::memcpy(block, words, 16);
            for (size_t k = 0; k < 8; ++k) narrow[k] = static_cast<unsigned char>(block[k]);
            std::memcpy(out + i, narrow, sizeof narrow);
        }
    }
    for (; i < limit && text[i] < 0x80; ++i) {
        if (out) out[i] = static_cast<unsigned char>(text[i]);
    }
    return i;
}

// Reads one sequence that starts with a byte of 0x80 or above; returns the
// bytes it takes and stores the code point, U+FFFD for a bad sequence. The
// checks come in the order the system makes them, which decides how many
// bytes one U+FFFD covers: the second byte of an overlong or surrogate form
// (E0 80, ED A0, F0 80) is taken before the form is refused, while a third
// byte that would carry a four-byte form past U+10FFFF (F4 90 80) is left
// to start the next sequence.
size_t ReadSequence(const unsigned char* text, size_t length, uint32_t* codePoint) {
    const unsigned lead = text[0];
    int due;
    uint32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        due = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        due = 2;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        due = 3;
        value = lead & 0x07;
    } else {
        *codePoint = REPLACEMENT_CHARACTER;
        return 1;
    }
    *codePoint = REPLACEMENT_CHARACTER;
    size_t taken = 1;
    for (int k = 1; k <= due; ++k) {
        if (taken >= length) return taken;
        const unsigned bits = text[taken] ^ 0x80u;
        if (bits >= 0x40) return taken;
        const uint32_t next = value << 6 | bits;
        if (due == 3 && k == 2 && next >= (0x110000 >> 6)) return taken;
        value = next;
        ++taken;
        if (k == 1 && due == 3 && value < 0x10) return taken;
        const bool surrogate = value >= (0xD800 >> 6) && value <= (0xDFFF >> 6);
        if (k == 1 && due == 2 && (value < 0x20 || surrogate)) return taken;
    }
    *codePoint = value;
    return taken;
}

int64_t Utf8ToUtf16(const unsigned char* source, size_t length, WideChar* destination,
                    size_t capacity) {
    size_t i = 0;
    size_t written = 0;
    while (i < length) {
        // Every byte left gives at least one unit, so a run that fills the
        // destination with input to spare means there is no room.
        const size_t room = destination ? capacity - written : length - i;
        const size_t limit = std::min(length - i, room);
        const size_t run =
            CopyAsciiBytes(source + i, limit, destination ? destination + written : nullptr);
        written += run;
        i += run;
        if (i == length) break;
        if (destination && written == capacity) return qor::platform::CONVERT_NO_ROOM;
        uint32_t codePoint;
        i += ReadSequence(source + i, length - i, &codePoint);
        const size_t units = codePoint >= 0x10000 ? 2 : 1;
        if (destination) {
            if (capacity - written < units) return qor::platform::CONVERT_NO_ROOM;
            if (units == 2) {
                destination[written] = WideChar(0xD800 | ((codePoint - 0x10000) >> 10));
                destination[written + 1] = WideChar(0xDC00 | (codePoint & 0x3FF));
            } else {
                destination[written] = WideChar(codePoint);
            }
        }
        written += units;
    }
    return int64_t(written);
}

int64_t Utf16ToUtf8(const WideChar* source, size_t length, unsigned char* destination,
                    size_t capacity) {
    size_t i = 0;
    size_t written = 0;
    while (i < length) {
        // Every unit left gives at least one byte.
        const size_t room = destination ? capacity - written : length - i;
        const size_t limit = std::min(length - i, room);
        const size_t run =
            CopyAsciiUnits(source + i, limit, destination ? destination + written : nullptr);
        written += run;
        i += run;
        if (i == length) break;
        if (destination && written == capacity) return qor::platform::CONVERT_NO_ROOM;
        uint32_t codePoint = source[i++];
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            if (codePoint <= 0xDBFF && i < length && source[i] >= 0xDC00 && source[i] <= 0xDFFF) {
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (source[i++] - 0xDC00u);
            } else {
                codePoint = REPLACEMENT_CHARACTER;
            }
        }
        unsigned char bytes[4];
        size_t count;
        if (codePoint < 0x800) {
            bytes[0] = static_cast<unsigned char>(0xC0 | (codePoint >> 6));
            count = 1;
        } else if (codePoint < 0x10000) {
            bytes[0] = static_cast<unsigned char>(0xE0 | (codePoint >> 12));
            bytes[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
            count = 2;
        } else {
            bytes[0] = static_cast<unsigned char>(0xF0 | (codePoint >> 18));
            bytes[1] = static_cast<unsigned char>(0x80 | ((codePoint >> 12) & 0x3F));
            bytes[2] = static_cast<unsigned char>(0x80 | ((codePoint >> 6) & 0x3F));
            count = 3;
        }
        bytes[count++] = static_cast<unsigned char>(0x80 | (codePoint & 0x3F));
        if (destination) {
            if (capacity - written < count) return qor::platform::CONVERT_NO_ROOM;
            std::memcpy(destination + written, bytes, count);
        }
        written += count;
    }
    return int64_t(written);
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

// Counting, and the rooms around the need and at the short end, both
// codecs alike.
template <class Convert, class In, class Out>
void ExpectSameAtEachRoom(Convert now, Convert before, const std::vector<In>& in) {
    const auto counted = Run<Convert, In, Out>(before, in, -1);
    ASSERT_EQ((Run<Convert, In, Out>(now, in, -1)), counted);
    for (int64_t room = 0; room <= counted.first + 1; ++room) {
        if (room > 24 && room < counted.first - 3 && room % 37 != 0) continue;
        SCOPED_TRACE(room);
        ASSERT_EQ((Run<Convert, In, Out>(now, in, room)), (Run<Convert, In, Out>(before, in, room)));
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
}

TEST(Utf8CodecPaths, DecodesEveryShortSequenceAsBefore) {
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
                    WideChar now[16];
                    WideChar before[16];
                    ASSERT_EQ(qor::platform::Utf8ToUtf16(bytes.data(), bytes.size(), now, 16), counted);
                    reference::Utf8ToUtf16(bytes.data(), bytes.size(), before, 16);
                    ASSERT_TRUE(std::equal(now, now + counted, before));
                }
            }
        }
    }
}

TEST(Utf8CodecPaths, ConvertsRandomTextsAsBeforeWithEachRoom) {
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

TEST(Utf8CodecPaths, EncodesLongMixedRunsAsBeforeAcrossBlocks) {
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

}  // namespace

#endif
