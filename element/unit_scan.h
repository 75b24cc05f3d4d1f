// SPDX-License-Identifier: MIT
// The strict loader's searches over runs of units: sixteen bytes at a time
// with SSE2 (in the baseline of every x86-64 target), one unit at a time in
// the portable form, which the tests hold the vector form to. Both read
// nothing at or after `end`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define QOR_UNIT_SCAN_SSE2 1
#endif

#include "runtime/wide_string.h"

namespace qor::scan {

// The first unit in [p, end) equal to a or to b, or end.
template <class Unit>
const Unit* FindEitherScalar(const Unit* p, const Unit* end, Unit a, Unit b) {
    while (p != end && *p != a && *p != b) ++p;
    return p;
}

// Whether a unit equal to c lies in [p, end).
template <class Unit>
bool HoldsScalar(const Unit* p, const Unit* end, Unit c) {
    for (; p != end; ++p) {
        if (*p == c) return true;
    }
    return false;
}

// The ASCII units at the start of [p, p + n) widened to UTF-16 at out; how
// many there were.
inline size_t WidenAsciiScalar(const unsigned char* p, size_t n, WideChar* out) {
    size_t i = 0;
    for (; i < n && p[i] < 0x80; ++i) out[i] = WideChar(p[i]);
    return i;
}

#if QOR_UNIT_SCAN_SSE2

// Bit k set when unit k of the sixteen bytes at p equals c (a byte mask
// for either unit size: a 16-bit unit sets two bits).
template <class Unit>
inline unsigned MatchMask(const Unit* p, Unit c) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if constexpr (sizeof(Unit) == 1) {
        return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(char(c)))));
    } else {
        return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(block, _mm_set1_epi16(short(c)))));
    }
}

template <class Unit>
const Unit* FindEitherVector(const Unit* p, const Unit* end, Unit a, Unit b) {
    constexpr size_t STEP = 16 / sizeof(Unit);
    while (size_t(end - p) >= STEP) {
        const unsigned mask = MatchMask(p, a) | MatchMask(p, b);
        if (mask != 0) return p + unsigned(__builtin_ctz(mask)) / sizeof(Unit);
        p += STEP;
    }
    return FindEitherScalar(p, end, a, b);
}

template <class Unit>
bool HoldsVector(const Unit* p, const Unit* end, Unit c) {
    constexpr size_t STEP = 16 / sizeof(Unit);
    for (; size_t(end - p) >= STEP; p += STEP) {
        if (MatchMask(p, c) != 0) return true;
    }
    return HoldsScalar(p, end, c);
}

inline size_t WidenAsciiVector(const unsigned char* p, size_t n, WideChar* out) {
    size_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; n - i >= 16; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // A byte above U+007F in this block: the rest goes unit by unit.
        if (_mm_movemask_epi8(bytes) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
    return i + WidenAsciiScalar(p + i, n - i, out + i);
}

// WidenAsciiVector for a short run that may be read up to 16 bytes past
// its start (limit - p >= 16) and written up to 16 units past out.
inline size_t WidenShortAsciiVector(const unsigned char* p, size_t n, WideChar* out) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned high = unsigned(_mm_movemask_epi8(bytes)) | (n < 16 ? ~0u << n : 0u);
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
    return high != 0 ? unsigned(__builtin_ctz(high)) : 16;
}

#endif

template <class Unit>
inline const Unit* FindEither(const Unit* p, const Unit* end, Unit a, Unit b) {
#if QOR_UNIT_SCAN_SSE2
    return FindEitherVector(p, end, a, b);
#else
    return FindEitherScalar(p, end, a, b);
#endif
}

template <class Unit>
inline bool Holds(const Unit* p, const Unit* end, Unit c) {
#if QOR_UNIT_SCAN_SSE2
    return HoldsVector(p, end, c);
#else
    return HoldsScalar(p, end, c);
#endif
}

// limit: the end of the readable bytes, at or after p + n; out has room
// for 16 units more than n.
inline size_t WidenAscii(const unsigned char* p, size_t n, const unsigned char* limit, WideChar* out) {
#if QOR_UNIT_SCAN_SSE2
    if (n < 16 && size_t(limit - p) >= 16) return WidenShortAsciiVector(p, n, out);
    (void)limit;
    return WidenAsciiVector(p, n, out);
#else
    (void)limit;
    return WidenAsciiScalar(p, n, out);
#endif
}

}  // namespace qor::scan
