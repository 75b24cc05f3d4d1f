// SPDX-License-Identifier: MIT
// How many UTF-8 bytes UTF-16 units take, for the UTF-8 encoder and for the
// loads of UTF-16 files.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/wide_string.h"

namespace qor::platform {

// The UTF-8 bytes of length units into *bytes: one, two or three a unit by
// its value, four for a pair, and three for a surrogate that is not half of
// one (it is written as U+FFFD). With refuseReplacement, false and no count
// for a text holding U+FFFD or such a surrogate, whose UTF-8 would not tell
// them apart.
inline bool CountUtf8OfUnits(const WideChar* text, size_t length, bool refuseReplacement, size_t* bytes) {
    size_t count = 0;
    size_t i = 0;
    while (i < length) {
#if defined(__SSE2__)
        // Blocks of 16 units without a surrogate (nor, with refuseReplacement,
        // U+FFFD) are counted in lanes: each unit one byte, and one more for
        // reaching U+0080 and again for U+0800, compared as signed numbers
        // once the top bit is flipped. A lane gains at most 4 a block, so it
        // holds the count of 4096 blocks.
        const __m128i flip = _mm_set1_epi16(short(0x8000));
        const __m128i belowSurrogates = _mm_set1_epi16(short(0xD7FF ^ 0x8000));
        const __m128i belowTwoBytes = _mm_set1_epi16(short(0x7F ^ 0x8000));
        const __m128i belowThreeBytes = _mm_set1_epi16(short(0x7FF ^ 0x8000));
        const auto refused = [&](__m128i a, __m128i b) {
            const __m128i top = _mm_set1_epi16(short(0xF800));
            const __m128i surrogate = _mm_set1_epi16(short(0xD800 ^ 0x8000));
            __m128i found = _mm_or_si128(_mm_cmpeq_epi16(_mm_and_si128(a, top), surrogate),
                                         _mm_cmpeq_epi16(_mm_and_si128(b, top), surrogate));
            if (refuseReplacement) {
                const __m128i replacement = _mm_set1_epi16(short(0xFFFD ^ 0x8000));
                found = _mm_or_si128(found, _mm_or_si128(_mm_cmpeq_epi16(a, replacement),
                                                         _mm_cmpeq_epi16(b, replacement)));
            }
            return _mm_movemask_epi8(found) != 0;
        };
        const auto load = [&](size_t at) {
            return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at)), flip);
        };
        const auto reaching = [](__m128i a, __m128i b, __m128i below) {
            return _mm_add_epi16(_mm_cmpgt_epi16(a, below), _mm_cmpgt_epi16(b, below));
        };
        __m128i lanes = _mm_setzero_si128();
        const size_t start = i;
        for (size_t blocks = 0; length - i >= 16 && blocks < 4096; ++blocks) {
            const __m128i a = load(i);
            const __m128i b = load(i + 8);
            // Most text has nothing at U+D800 or above; only a block that
            // has is looked at closer.
            if (_mm_movemask_epi8(reaching(a, b, belowSurrogates)) != 0 && refused(a, b)) break;
            lanes = _mm_sub_epi16(lanes, reaching(a, b, belowTwoBytes));
            lanes = _mm_sub_epi16(lanes, reaching(a, b, belowThreeBytes));
            i += 16;
        }
        const __m128i pairs = _mm_madd_epi16(lanes, _mm_set1_epi16(1));
        const __m128i halves = _mm_add_epi32(pairs, _mm_shuffle_epi32(pairs, _MM_SHUFFLE(1, 0, 3, 2)));
        const __m128i total = _mm_add_epi32(halves, _mm_shuffle_epi32(halves, _MM_SHUFFLE(2, 3, 0, 1)));
        count += (i - start) + size_t(uint32_t(_mm_cvtsi128_si32(total)));
        if (i == length) break;
#endif
        // The units of a block that was not counted so, or of the last one.
        for (const size_t end = std::min(length, i + 16); i < end;) {
            const unsigned unit = text[i];
            if ((unit & 0xF800u) == 0xD800u) {
                const bool pair = unit <= 0xDBFFu && i + 1 < length && (text[i + 1] & 0xFC00u) == 0xDC00u;
                if (!pair && refuseReplacement) return false;
                count += pair ? 4 : 3;
                i += pair ? 2 : 1;
                continue;
            }
            if (unit == 0xFFFDu && refuseReplacement) return false;
            count += 1 + (unit >= 0x80 ? 1u : 0u) + (unit >= 0x800 ? 1u : 0u);
            ++i;
        }
    }
    *bytes = count;
    return true;
}

}  // namespace qor::platform
