// SPDX-License-Identifier: MIT
// The bytes of a table code page read where they lie: which bytes make one
// character, and pieces decoded exactly as the platform's conversion of the
// whole text decodes them.
//
// That conversion takes a lead byte and the byte after it as one character,
// whatever that byte is, so a lead byte before "<" or a quote would swallow
// it. Here only the pairs whose second byte is 0x40 or above are taken
// (Shift_JIS, GBK, UHC and Big5 have no others), and only those that map to
// a character of their own; every markup byte is below 0x40 and so always a
// character by itself. Anything else (a lead byte without such a second
// byte, a pair or byte that decodes to the code page's default or to ASCII)
// is refused, and the caller reads the text another way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>

#include "element/unit_scan.h"
#include "platform/codepages/code_page_table.h"
#include "runtime/wide_string.h"

namespace qor {

class CCodePageReading {
public:
    // The bytes a scan steps over must be read too: a lead byte there would
    // take the markup after it.
    static constexpr bool READS_SKIPPED_BYTES = true;

    // The reading of table, prepared once for the process and kept; null
    // when its text cannot be scanned as bytes. Safe from any thread.
    static const CCodePageReading* Shared(const platform::CodePageTable& table);

    // False when the table's bytes below 0x80 are not ASCII characters of
    // their own: its text cannot be scanned as bytes. pairs holds what
    // each pair decodes to while the reading is used.
    bool Prepare(const platform::CodePageTable& table, std::unique_ptr<uint16_t[]>& pairs) {
        const uint16_t fallback = table.unicodeDefault;
        const auto isLead = [&](unsigned c) { return table.leadRows != nullptr && table.leadRows[c] != 0; };
        for (unsigned c = 0; c < 0x80; ++c) {
            if (isLead(c) || table.byteUnits[c] != c) return false;
            singleUnits[c] = uint16_t(c);
            leadByte[c] = false;
        }
        // The one encoding of the default character that stands for it; every
        // other byte or pair that decodes to it is a stand-in for nothing.
        unsigned defaultBytes = 0;
        for (unsigned c = 0x80; c < 0x100 && defaultBytes == 0; ++c) {
            if (!isLead(c) && table.byteUnits[c] == fallback) defaultBytes = c;
        }
        for (unsigned lead = 0x80; lead < 0x100 && defaultBytes == 0; ++lead) {
            if (!isLead(lead)) continue;
            const platform::DoubleByteRow& row = table.rows[table.leadRows[lead] - 1];
            for (unsigned k = 0; k < row.trailCount; ++k) {
                if (table.pairUnits[row.offset + k] == fallback) {
                    defaultBytes = lead << 8 | (row.firstTrail + k);
                    break;
                }
            }
        }
        bool leads = false;
        for (unsigned c = 0x80; c < 0x100; ++c) {
            const uint16_t unit = table.byteUnits[c];
            const bool own = !isLead(c) && unit >= 0x80 && (unit != fallback || c == defaultBytes);
            singleUnits[c] = own ? unit : 0;
            leadByte[c] = isLead(c);
            leads = leads || isLead(c);
        }
        FindLeadRange();
        // Rows of 256 units, 0 where refused, one for each first byte when
        // there are lead bytes: a lead's holds what the pairs it leads
        // decode to, any other's what that byte alone decodes to, whatever
        // follows it; so the two bytes at a character's start find it in
        // one look-up, a pair or not. Last one row all refused, for the
        // pairs of a byte that leads none. Each unit is written once, as a
        // load of a small file pays for them.
        const size_t rowCount = leads ? 257 : 1;
        pairs.reset(new uint16_t[rowCount * 256]);
        uint16_t* const refusedRow = pairs.get() + (rowCount - 1) * 256;
        FillRow(refusedRow, 0, 256, 0);
        for (unsigned c = 0; c < 0x100; ++c) {
            uint16_t* const out = pairs.get() + size_t(c) * 256;
            rowOf[c] = isLead(c) ? out : refusedRow;
            if (!leads) continue;
            if (!isLead(c)) {
                // A byte of its own that the steps take for a lead is
                // refused there, and read by DecodeScalar.
                FillRow(out, 0, 256, ClassedAsLead(c) ? 0 : singleUnits[c]);
                continue;
            }
            const platform::DoubleByteRow& row = table.rows[table.leadRows[c] - 1];
            // Refused below the first trail and from the last on: whole
            // blocks of eight, and one by one in the blocks where they lie.
            const unsigned first = row.firstTrail < 0x40 ? 0x40 : row.firstTrail;
            const unsigned last = std::min(unsigned(row.firstTrail) + row.trailCount, 0x100u);
            FillRow(out, 0, first & ~7u, 0);
            FillRow(out, (last + 7) & ~7u, 256, 0);
            for (unsigned trail = first & ~7u; trail < first; ++trail) out[trail] = 0;
            for (unsigned trail = last; trail < ((last + 7) & ~7u); ++trail) out[trail] = 0;
            const uint16_t* const trails = table.pairUnits + row.offset - row.firstTrail;
            // Without a branch, so that a load of a small file pays little
            // for it.
            for (unsigned trail = first; trail < last; ++trail) {
                const uint16_t pair = trails[trail];
                out[trail] = pair >= 0x80 && pair != fallback ? pair : 0;
            }
            if (defaultBytes >> 8 == c && fallback >= 0x80) out[defaultBytes & 0xFF] = fallback;
        }
        startRows = leads ? pairs.get() : nullptr;
        return true;
    }

    // From `from`, the start of a character, over the characters that start
    // before `to`: where the last one ends (to, or to + 1 when a pair's
    // second byte is at to), or null at a byte or pair that is refused. The
    // byte at to is readable.
    const unsigned char* Walk(const unsigned char* from, const unsigned char* to) const {
        const unsigned char* p = from;
        // Mostly a line break and an indent, or an end tag's name: a few
        // ASCII bytes, taken in two overlapping words or three bytes.
        const size_t n = from < to ? size_t(to - from) : 0;
        if (n >= 4 && n <= 8) {
            uint32_t head;
            uint32_t tail;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, to - 4, 4);
            if (((head | tail) & 0x80808080u) == 0) return to;
        } else if (n > 0 && n < 4 && ((from[0] | from[n / 2] | from[n - 1]) & 0x80) == 0) {
            return to;
        }
        while (p < to) {
            if (size_t(to - p) >= 8) {
                uint64_t word;
                std::memcpy(&word, p, sizeof word);
                if ((word & 0x8080808080808080ull) == 0) {
                    p += 8;
                    continue;
                }
            }
            const unsigned b = *p;
            if (b < 0x80 || singleUnits[b] != 0) {
                ++p;
            } else if (Pair(b, p[1]) != 0) {
                p += 2;
            } else {
                return nullptr;
            }
        }
        return p;
    }

    // Whether [from, to) is whole characters, none refused.
    bool Covers(const unsigned char* from, const unsigned char* to) const { return Walk(from, to) == to; }

    // [from, to) decoded at out, which moves past the units: false where
    // Walk refuses or a pair would run past to. limit: the end of the
    // readable bytes; out has room for 16 units more than to - from.
    QOR_SCAN_INLINE bool Decode(const unsigned char* from, const unsigned char* to, const unsigned char* limit,
                                WideChar*& out) const {
#if QOR_UNIT_SCAN_SSE2
        return DecodeVector(from, to, limit, out);
#else
        return DecodeScalar(from, to, limit, out);
#endif
    }

    // Decode a character at a time, the portable form.
    bool DecodeScalar(const unsigned char* from, const unsigned char* to, const unsigned char* limit,
                      WideChar*& out) const {
        WideChar* o = out;
        const unsigned char* p = from;
        while (p != to) {
            const unsigned b = *p;
            if (b < 0x80) {
                scan::TakeAscii(p, to, limit, o);
                continue;
            }
            if (!IsLead(b)) {
                const uint16_t unit = singleUnits[b];
                if (unit == 0) return false;
                *o++ = WideChar(unit);
                ++p;
                continue;
            }
            // Runs of pairs, and a lone ASCII byte between two of them: a
            // phrase of Japanese or Chinese, words of Cyrillic or Greek. The
            // row of any byte but a lead refuses every pair, so a run ends
            // at the first byte that is not a lead or at a refused pair.
            for (;;) {
                // Two pairs a step: the second is one only when the first is.
                while (to - p >= 4) {
                    const uint16_t first = Pair(p[0], p[1]);
                    const uint16_t second = Pair(p[2], p[3]);
                    if (first == 0 || second == 0) break;
                    o[0] = WideChar(first);
                    o[1] = WideChar(second);
                    o += 2;
                    p += 4;
                }
                while (to - p >= 2) {
                    const uint16_t unit = Pair(p[0], p[1]);
                    if (unit == 0) break;
                    *o++ = WideChar(unit);
                    p += 2;
                }
                if (p == to) break;
                if (IsLead(*p)) return false;  // a refused pair, or a lead byte at the end
                if (!(*p < 0x80 && to - p >= 3 && IsLead(p[1]))) break;
                *o++ = WideChar(*p++);
            }
        }
        out = o;
        return true;
    }

#if QOR_UNIT_SCAN_SSE2
    // Decode sixteen bytes a step, up to eight characters, with no branch
    // on each: ASCII is widened; from a lead byte, pairs up to the first
    // even distance without a lead, and the byte there, each looked up by
    // the two bytes at its start; bytes without a lead one by one. A
    // refused unit (0), or a zero byte, whose unit is 0 as well,
    // leaves the verdict to DecodeScalar, which starts over, as does a
    // byte the steps take for a lead (leadRange) at the end.
    QOR_SCAN_INLINE bool DecodeVector(const unsigned char* from, const unsigned char* to,
                                      const unsigned char* limit, WideChar*& out) const {
        const __m128i zero = _mm_setzero_si128();
        const uint16_t* const rows = startRows;
        // Steps start where 16 bytes can be read.
        const unsigned char* stepsEnd = to;
        if (limit - to < 15) {
            const size_t readable = size_t(limit - from);
            stepsEnd = from + std::min(size_t(to - from), readable >= 15 ? readable - 15 : 0);
        }
        const unsigned char* p = from;
        WideChar* o = out;
        __m128i refused = zero;
        while (p < stepsEnd) {
            const unsigned n = unsigned(std::min(size_t(to - p), size_t(16)));
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i isLead = _mm_cmpgt_epi8(
                Lanes(leadBound), _mm_add_epi8(_mm_xor_si128(bytes, Lanes(leadXor)), Lanes(leadShift)));
            // Lead bytes past the piece too, which the steps leave out.
            uint32_t lead = uint32_t(_mm_movemask_epi8(isLead));
            __m128i units;
            unsigned count;
            unsigned taken;
            if ((lead & 1) != 0) {
                // Pairs up to the first even distance without a lead, and the
                // byte there when it is in the piece.
                const unsigned end = std::min(unsigned(__builtin_ctz(~lead & 0x15555u)), (n + 1) & ~1u);
                if (end > n) return DecodeApart(from, to, limit, out);  // a lead byte as the last byte
                taken = std::min(end + 1, n);
                count = (taken + 1) / 2;
                // Each lane's two bytes, first byte high: a pair's row and
                // trail, or a byte alone and whatever follows it.
                const __m128i index = _mm_or_si128(_mm_slli_epi16(bytes, 8), _mm_srli_epi16(bytes, 8));
                units = _mm_cvtsi32_si128(rows[_mm_extract_epi16(index, 0)]);
                units = _mm_insert_epi16(units, rows[_mm_extract_epi16(index, 1)], 1);
                units = _mm_insert_epi16(units, rows[_mm_extract_epi16(index, 2)], 2);
                units = _mm_insert_epi16(units, rows[_mm_extract_epi16(index, 3)], 3);
                units = _mm_insert_epi16(units, rows[_mm_extract_epi16(index, 4)], 4);
                units = _mm_insert_epi16(units, rows[_mm_extract_epi16(index, 5)], 5);
                units = _mm_insert_epi16(units, rows[_mm_extract_epi16(index, 6)], 6);
                units = _mm_insert_epi16(units, rows[_mm_extract_epi16(index, 7)], 7);
            } else if (const uint32_t above = uint32_t(_mm_movemask_epi8(bytes)) & (0xFFFFu >> (16 - n));
                       (above & 1) == 0) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(bytes, zero));
                const unsigned ascii = above != 0 ? unsigned(__builtin_ctz(above)) : n;
                o += ascii;
                p += ascii;
                continue;
            } else if ((lead &= 0xFFFFu >> (16 - n)) == 0) {
                units = _mm_cvtsi32_si128(singleUnits[p[0]]);
                units = _mm_insert_epi16(units, singleUnits[p[1]], 1);
                units = _mm_insert_epi16(units, singleUnits[p[2]], 2);
                units = _mm_insert_epi16(units, singleUnits[p[3]], 3);
                units = _mm_insert_epi16(units, singleUnits[p[4]], 4);
                units = _mm_insert_epi16(units, singleUnits[p[5]], 5);
                units = _mm_insert_epi16(units, singleUnits[p[6]], 6);
                units = _mm_insert_epi16(units, singleUnits[p[7]], 7);
                count = n < 8 ? n : 8;
                taken = count;
            } else {
                // A byte of its own above 0x7F before a lead: rare.
                units = _mm_cvtsi32_si128(singleUnits[p[0]]);
                count = 1;
                taken = 1;
            }
            refused = _mm_or_si128(refused, _mm_cmpeq_epi16(_mm_or_si128(units, Lanes(pastLanes[count])), zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), units);
            o += count;
            p += taken;
        }
        if (_mm_movemask_epi8(refused) != 0) return DecodeApart(from, to, limit, out);
        // Near the end of the text the last bytes are read one by one.
        if (p != to) return DecodeApart(from, to, limit, out);
        out = o;
        return true;
    }
#endif

    // Whether byte starts a pair wherever a character starts.
    bool IsLead(unsigned byte) const { return leadByte[byte]; }

private:
    // What lead and trail decode to, or 0 when the pair is refused (lead
    // being no lead byte too).
    uint16_t Pair(unsigned lead, unsigned trail) const { return rowOf[lead][trail]; }

    // Each byte's row of what a pair it leads decodes to: its own for a
    // lead byte, the last, all refused, for any other.
    const uint16_t* rowOf[256] = {};
    // What each byte alone decodes to, 0 for a lead byte and a refused one.
    uint16_t singleUnits[256] = {};
    // Whether each byte is a lead byte.
    bool leadByte[256] = {};
    // What the two bytes at a character's start decode to, by the first
    // byte's row: rowOf's rows for a lead, and its unit alone for any other.
    const uint16_t* startRows = nullptr;

    // DecodeScalar, called and not inlined.
    bool DecodeApart(const unsigned char* from, const unsigned char* to, const unsigned char* limit,
                     WideChar*& out) const;

    // Sets the vectors of leadRange.
    void FindLeadRange();

    // Whether the steps take byte for a lead.
    bool ClassedAsLead(unsigned byte) const {
        return int8_t(uint8_t((byte ^ leadXor[0]) + leadShift[0])) < int8_t(leadBound[0]);
    }

    // Units [from, to) of row set to unit; from and to are multiples of 8.
    static void FillRow(uint16_t* row, unsigned from, unsigned to, uint16_t unit) {
#if QOR_UNIT_SCAN_SSE2
        const __m128i units = _mm_set1_epi16(short(unit));
        for (unsigned k = from; k < to; k += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + k), units);
#else
        std::fill(row + from, row + to, unit);
#endif
    }

#if QOR_UNIT_SCAN_SSE2
    static __m128i Lanes(const uint8_t (&lanes)[16]) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    }
    static __m128i Lanes(const uint16_t (&lanes)[8]) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
    }
#endif

    // The lead range: the least range of bytes that holds every lead once
    // each byte is XORed with leadXor (Shift_JIS's two ranges are one with
    // 0x20). Byte b is in it when (b ^ leadXor) + leadShift, as a signed
    // byte, is below leadBound; the steps take each byte in it for a lead.
    alignas(16) uint8_t leadXor[16] = {};
    alignas(16) uint8_t leadShift[16] = {};
    alignas(16) uint8_t leadBound[16] = {};
    // All ones in the 16-bit lanes from count on.
    alignas(16) static constexpr uint16_t pastLanes[9][8] = {
        {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
        {0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
        {0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
        {0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
        {0, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
        {0, 0, 0, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF},
        {0, 0, 0, 0, 0, 0, 0xFFFF, 0xFFFF},
        {0, 0, 0, 0, 0, 0, 0, 0xFFFF},
        {0, 0, 0, 0, 0, 0, 0, 0},
    };
};

}  // namespace qor
