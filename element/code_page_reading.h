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
#include <vector>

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
    bool Prepare(const platform::CodePageTable& table, std::vector<uint16_t>& pairs) {
        const uint16_t fallback = table.unicodeDefault;
        const auto isLead = [&](unsigned c) { return table.leadRows != nullptr && table.leadRows[c] != 0; };
        for (unsigned c = 0; c < 0x80; ++c) {
            if (isLead(c) || table.byteUnits[c] != c) return false;
            singleUnits[c] = uint16_t(c);
            leadSlot[c] = 0;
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
        // A row of 256 units for each lead byte, 0 where a pair is refused;
        // row 0, all refused, stands for every other byte.
        unsigned leads = 0;
        for (unsigned c = 0x80; c < 0x100; ++c) leads += isLead(c) ? 1 : 0;
        pairs.assign(size_t(leads + 1) * 256, 0);
        unsigned next = 1;
        for (unsigned c = 0x80; c < 0x100; ++c) {
            const uint16_t unit = table.byteUnits[c];
            const bool own = !isLead(c) && unit >= 0x80 && (unit != fallback || c == defaultBytes);
            singleUnits[c] = own ? unit : 0;
            leadSlot[c] = 0;
            if (!isLead(c)) continue;
            leadSlot[c] = uint8_t(next);
            uint16_t* const out = pairs.data() + size_t(next++) * 256;
            const platform::DoubleByteRow& row = table.rows[table.leadRows[c] - 1];
            const unsigned first = row.firstTrail < 0x40 ? 0x40 : row.firstTrail;
            const unsigned last = std::min(unsigned(row.firstTrail) + row.trailCount, 0x100u);
            const uint16_t* const units = table.pairUnits + row.offset - row.firstTrail;
            // Without a branch, so that a load of a small file pays little
            // for it.
            for (unsigned trail = first; trail < last; ++trail) {
                const uint16_t pair = units[trail];
                out[trail] = pair >= 0x80 && pair != fallback ? pair : 0;
            }
            if (defaultBytes >> 8 == c && fallback >= 0x80) out[defaultBytes & 0xFF] = fallback;
        }
        for (unsigned c = 0; c < 0x100; ++c) rowOf[c] = pairs.data() + size_t(leadSlot[c]) * 256;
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
    bool Decode(const unsigned char* from, const unsigned char* to, const unsigned char* limit,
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

    // Whether byte starts a pair wherever a character starts.
    bool IsLead(unsigned byte) const { return leadSlot[byte] != 0; }

private:
    // What lead and trail decode to, or 0 when the pair is refused (lead
    // being no lead byte too).
    uint16_t Pair(unsigned lead, unsigned trail) const { return rowOf[lead][trail]; }

    // Each byte's row of what a pair it leads decodes to: its own for a
    // lead byte, the first, all refused, for any other.
    const uint16_t* rowOf[256] = {};
    // What each byte alone decodes to, 0 for a lead byte and a refused one.
    uint16_t singleUnits[256] = {};
    // Each lead byte's place among the rows of the pairs, 0 for any other
    // byte.
    uint8_t leadSlot[256] = {};
};

}  // namespace qor
