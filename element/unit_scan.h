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
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
// SSSE3 is not in the baseline: its functions are built for it alone and
// called only once the processor says it has it.
#include <tmmintrin.h>
#define QOR_UNIT_SCAN_SSSE3 1
#endif
#endif

#include "runtime/wide_string.h"

#if defined(__GNUC__)
#define QOR_SCAN_INLINE inline __attribute__((always_inline))
#else
#define QOR_SCAN_INLINE inline
#endif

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

// How many of the n bytes at p are above 0x7F.
inline size_t CountHighBytesScalar(const unsigned char* p, size_t n) {
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) count += p[i] >> 7;
    return count;
}

// The ASCII units at the start of [p, p + n) widened to UTF-16 at out; how
// many there were.
inline size_t WidenAsciiScalar(const unsigned char* p, size_t n, WideChar* out) {
    size_t i = 0;
    for (; i < n && p[i] < 0x80; ++i) out[i] = WideChar(p[i]);
    return i;
}

// The well-formed two-byte UTF-8 sequences (U+0080 to U+07FF) at the start
// of [p, p + n) decoded at out; how many bytes they took.
inline size_t DecodeTwoByteRunScalar(const unsigned char* p, size_t n, WideChar* out) {
    size_t i = 0;
    for (; n - i >= 2; i += 2) {
        const unsigned lead = p[i];
        const unsigned next = p[i + 1];
        if (lead < 0xC2 || lead > 0xDF || (next & 0xC0) != 0x80) break;
        *out++ = WideChar((lead & 0x1F) << 6 | (next & 0x3F));
    }
    return i;
}

// The same for three-byte sequences (U+0800 to U+FFFF but the surrogates).
inline size_t DecodeThreeByteRunScalar(const unsigned char* p, size_t n, WideChar* out) {
    size_t i = 0;
    for (; n - i >= 3; i += 3) {
        const unsigned lead = p[i];
        const unsigned second = p[i + 1];
        const unsigned third = p[i + 2];
        if ((lead & 0xF0) != 0xE0 || (second & 0xC0) != 0x80 || (third & 0xC0) != 0x80) break;
        const unsigned v = (lead & 0x0F) << 12 | (second & 0x3F) << 6 | (third & 0x3F);
        if (v < 0x800 || (v & 0xF800) == 0xD800) break;
        *out++ = WideChar(v);
    }
    return i;
}

// Strict UTF-8 to UTF-16 of [p, to) at out, which moves past the units,
// one character at a time: false, out unmoved, at anything that is not
// well-formed (what the system's decoder would replace).
inline bool DecodeUtf8Scalar(const unsigned char* p, const unsigned char* to, WideChar*& out) {
    WideChar* o = out;
    while (p != to) {
        const uint32_t lead = *p;
        const size_t left = size_t(to - p);
        if (lead < 0x80) {
            *o++ = WideChar(lead);
            ++p;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            if (left < 2 || (p[1] & 0xC0) != 0x80) return false;
            *o++ = WideChar((lead & 0x1F) << 6 | (p[1] & 0x3Fu));
            p += 2;
        } else if ((lead & 0xF0) == 0xE0) {
            if (left < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return false;
            const uint32_t v = (lead & 0x0F) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
            if (v < 0x800 || (v & 0xF800) == 0xD800) return false;
            *o++ = WideChar(v);
            p += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            if (left < 4 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80 || (p[3] & 0xC0) != 0x80) {
                return false;
            }
            const uint32_t v = (lead & 0x07) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 |
                               (p[3] & 0x3Fu);
            if (v < 0x10000 || v > 0x10FFFF) return false;
            *o++ = WideChar(0xD800 | ((v - 0x10000) >> 10));
            *o++ = WideChar(0xDC00 | (v & 0x3FF));
            p += 4;
        } else {
            return false;
        }
    }
    out = o;
    return true;
}

// The n ASCII bytes at p widened to n units at out, no unit written past
// them.
inline void WidenAsciiExactScalar(const unsigned char* p, size_t n, WideChar* out) {
    for (size_t i = 0; i < n; ++i) out[i] = WideChar(p[i]);
}

#if QOR_UNIT_SCAN_SSE2

inline void WidenEight(const unsigned char* p, WideChar* out) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
}

inline void WidenFour(const unsigned char* p, WideChar* out) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    const __m128i bytes = _mm_cvtsi32_si128(int(word));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
}

// WidenAsciiExactScalar with moves of eight or four units that may overlap
// within the run, as most names and values are short.
inline void WidenAsciiExactVector(const unsigned char* p, size_t n, WideChar* out) {
    if (n >= 8) {
        size_t i = 0;
        for (; n - i >= 16; i += 16) {
            WidenEight(p + i, out + i);
            WidenEight(p + i + 8, out + i + 8);
        }
        if (n - i >= 8) {
            WidenEight(p + i, out + i);
            i += 8;
        }
        if (i < n) WidenEight(p + n - 8, out + n - 8);
    } else if (n >= 4) {
        WidenFour(p, out);
        WidenFour(p + n - 4, out + n - 4);
    } else {
        WidenAsciiExactScalar(p, n, out);
    }
}

// DecodeTwoByteRunScalar eight characters at a time, each sixteen bytes
// taken as eight lanes of a lead byte and its continuation byte; out has
// room for 8 units more than the run gives. With limit, the end of the
// readable bytes, a last piece shorter than sixteen bytes is taken in one
// block too when sixteen bytes can be read there.
inline size_t DecodeTwoByteRunVector(const unsigned char* p, size_t n, WideChar* out,
                                     const unsigned char* limit = nullptr) {
    size_t i = 0;
    const __m128i shape = _mm_set1_epi16(short(0xC0E0));
    const __m128i wanted = _mm_set1_epi16(short(0x80C0));
    const __m128i overlong = _mm_set1_epi16(0x001E);  // a lead of C0 or C1: none of these bits
    const __m128i zero = _mm_setzero_si128();
    while (n - i >= 16 || (n - i >= 2 && limit != nullptr && size_t(limit - (p + i)) >= 16)) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const __m128i good = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_and_si128(v, overlong), zero),
                                              _mm_cmpeq_epi16(_mm_and_si128(v, shape), wanted));
        const unsigned mask = unsigned(_mm_movemask_epi8(good));
        const __m128i units = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x1F)), 6),
                                           _mm_and_si128(_mm_srli_epi16(v, 8), _mm_set1_epi16(0x3F)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), units);
        const size_t whole = n - i >= 16 ? 8 : (n - i) / 2;
        const unsigned wholeBits = whole == 8 ? 0xFFFFu : (1u << (2 * whole)) - 1;
        if ((mask & wholeBits) != wholeBits) {
            const unsigned lanes = unsigned(__builtin_ctz(~mask)) / 2;
            i += 2 * lanes;
            out += lanes;
            break;
        }
        i += 2 * whole;
        out += whole;
        if (whole < 8) return i;
    }
    return i + DecodeTwoByteRunScalar(p + i, n - i, out);
}

// Whether the byte at p, before to, is an ASCII one followed by the lead
// of a two-byte sequence: the space or hyphen between two words.
inline bool LoneAsciiBeforeTwoByte(const unsigned char* p, const unsigned char* to) {
    return to - p >= 3 && p[0] < 0x80 && unsigned(p[1]) - 0xC2u <= 0xDFu - 0xC2u;
}

// The end of a two-byte word run whose blocks took it from p to q (o at
// out): the rest one sequence at a time where fewer than sixteen bytes can
// be read, then p and out moved on, or false when nothing was taken.
QOR_SCAN_INLINE bool EndTwoByteWords(const unsigned char*& p, const unsigned char* q, const unsigned char* to,
                                     const unsigned char* limit, WideChar*& out, WideChar* o) {
    if (size_t(limit - q) < 16) {
        for (;;) {
            const size_t run = DecodeTwoByteRunScalar(q, size_t(to - q), o);
            q += run;
            o += run / 2;
            if (!LoneAsciiBeforeTwoByte(q, to)) break;
            *o++ = WideChar(*q++);
        }
    }
    if (q == p) return false;
    p = q;
    out = o;
    return true;
}

// The two-byte sequences from p, and each lone ASCII byte between two of
// them, decoded at out, both moved past them: words of Cyrillic or Greek
// and the spaces between, eight sequences a block while sixteen bytes can
// be read before limit. False, nothing moved, when the first sequence is
// not well-formed. out has room for 8 units more than the bytes give.
QOR_SCAN_INLINE bool TakeTwoByteWords(const unsigned char*& p, const unsigned char* to, const unsigned char* limit,
                             WideChar*& out) {
    const unsigned char* q = p;
    WideChar* o = out;
    const __m128i shape = _mm_set1_epi16(short(0xC0E0));
    const __m128i wanted = _mm_set1_epi16(short(0x80C0));
    const __m128i overlong = _mm_set1_epi16(0x001E);  // a lead of C0 or C1: none of these bits
    const __m128i zero = _mm_setzero_si128();
    while (size_t(limit - q) >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i good = _mm_andnot_si128(_mm_cmpeq_epi16(_mm_and_si128(v, overlong), zero),
                                              _mm_cmpeq_epi16(_mm_and_si128(v, shape), wanted));
        const __m128i units = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(v, _mm_set1_epi16(0x1F)), 6),
                                           _mm_and_si128(_mm_srli_epi16(v, 8), _mm_set1_epi16(0x3F)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), units);
        const size_t left = size_t(to - q);
        const unsigned wholeBits = left >= 16 ? 0xFFFFu : (1u << (left & ~size_t(1))) - 1;
        // Two bits a lane: the first lane that is bad or past the piece.
        const unsigned lanes = unsigned(__builtin_ctz(~(unsigned(_mm_movemask_epi8(good)) & wholeBits))) / 2;
        q += 2 * lanes;
        o += lanes;
        if (lanes == 8 && q != to) continue;
        if (!LoneAsciiBeforeTwoByte(q, to)) break;
        *o++ = WideChar(*q++);
    }
    return EndTwoByteWords(p, q, to, limit, out, o);
}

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

// The blocks of sixteen whole bytes of [p, p + n): the units past the run
// that a block ends are written too, and stay within out + n.
inline size_t WidenAsciiBlocks(const unsigned char* p, size_t n, WideChar* out, bool& ended) {
    size_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    ended = false;
    for (; n - i >= 16; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
        const unsigned high = unsigned(_mm_movemask_epi8(bytes));
        if (high != 0) {
            ended = true;
            return i + unsigned(__builtin_ctz(high));
        }
    }
    return i;
}

inline size_t WidenAsciiVector(const unsigned char* p, size_t n, WideChar* out) {
    bool ended;
    const size_t i = WidenAsciiBlocks(p, n, out, ended);
    return ended ? i : i + WidenAsciiScalar(p + i, n - i, out + i);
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

#if QOR_UNIT_SCAN_SSSE3

inline bool AskForByteShuffle() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}

// Asked once as the library is loaded, so that a decoder's test of it is a
// load and no guard; before that it is false, and the SSE2 forms serve.
inline const bool hasByteShuffle = AskForByteShuffle();

// Whether the processor has SSSE3's byte shuffle.
inline bool HasByteShuffle() { return hasByteShuffle; }

// The run of three-byte sequences from `from` (DecodeThreeByteRunScalar's)
// decoded at `at`, both moved past it, four characters at a time: a byte
// shuffle spreads the twelve bytes of four sequences into four 32-bit lanes
// of [last, middle, lead, 0], which are checked and decoded side by side;
// eight at a time from two blocks while 24 bytes can be read. Reads only
// before limit; `at` has room for 8 units more than the run gives.
__attribute__((target("ssse3"))) inline void TakeThreeByteRunShuffle(const unsigned char*& from,
                                                                     const unsigned char* to,
                                                                     const unsigned char* limit, WideChar*& at) {
    const __m128i spread = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
    const __m128i pack = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i shapeBits = _mm_set1_epi32(0x00F0C0C0);
    const __m128i shape = _mm_set1_epi32(0x00E08080);
    const __m128i low6 = _mm_set1_epi32(0x3F);
    const __m128i low4 = _mm_set1_epi32(0x0F);
    const __m128i overlong = _mm_set1_epi32(0x7FF);
    const __m128i surrogateBits = _mm_set1_epi32(0xF800);
    const __m128i surrogate = _mm_set1_epi32(0xD800);
    const __m128i surrogate16 = _mm_set1_epi16(short(0xD800));
    const unsigned char* p = from;
    WideChar* out = at;
    // Which lanes' sequences lie wholly in the last bytes of a run, by how
    // many are left (fewer than 24).
    static constexpr uint16_t WHOLE_LANES[24] = {0, 0, 0, 0x3, 0x3, 0x3, 0xF, 0xF, 0xF, 0x3F, 0x3F, 0x3F,
                                                 0xFF, 0xFF, 0xFF, 0x3FF, 0x3FF, 0x3FF, 0xFFF, 0xFFF, 0xFFF,
                                                 0x3FFF, 0x3FFF, 0x3FFF};
    // Eight sequences a block, from the sixteen bytes at p and the sixteen
    // at p + 8, in 16-bit lanes: the lead bytes, and the middle and last
    // byte of each.
    const __m128i leadsLow = _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, 12, -1, -1, -1, -1, -1, -1, -1);
    const __m128i leadsHigh = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 7, -1, 10, -1, 13, -1);
    const __m128i restLow = _mm_setr_epi8(2, 1, 5, 4, 8, 7, 11, 10, 14, 13, -1, -1, -1, -1, -1, -1);
    const __m128i restHigh = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 9, 8, 12, 11, 15, 14);
    const __m128i leadBits = _mm_set1_epi16(0x00F0);
    const __m128i leadShape = _mm_set1_epi16(0x00E0);
    const __m128i restBits = _mm_set1_epi16(short(0xC0C0));
    const __m128i restShape = _mm_set1_epi16(short(0x8080));
    const __m128i topBits = _mm_set1_epi16(short(0xF800));
    const __m128i zero = _mm_setzero_si128();
    while (to - p >= 3 && size_t(limit - p) >= 24) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
        const __m128i leads = _mm_or_si128(_mm_shuffle_epi8(low, leadsLow), _mm_shuffle_epi8(high, leadsHigh));
        const __m128i rest = _mm_or_si128(_mm_shuffle_epi8(low, restLow), _mm_shuffle_epi8(high, restHigh));
        const __m128i units = _mm_or_si128(
            _mm_slli_epi16(leads, 12),
            _mm_or_si128(_mm_srli_epi16(_mm_and_si128(rest, _mm_set1_epi16(0x3F00)), 2),
                         _mm_and_si128(rest, _mm_set1_epi16(0x003F))));
        // Below U+0800 (overlong) the top five bits are clear; a surrogate's
        // are 11011.
        const __m128i top = _mm_and_si128(units, topBits);
        const __m128i bad = _mm_or_si128(_mm_cmpeq_epi16(top, zero), _mm_cmpeq_epi16(top, surrogate16));
        const __m128i shaped = _mm_and_si128(_mm_cmpeq_epi16(_mm_and_si128(leads, leadBits), leadShape),
                                             _mm_cmpeq_epi16(_mm_and_si128(rest, restBits), restShape));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), units);
        const size_t left = size_t(to - p);
        const unsigned wholeBits = left >= 24 ? 0xFFFFu : WHOLE_LANES[left];
        const unsigned good = unsigned(_mm_movemask_epi8(_mm_andnot_si128(bad, shaped))) & wholeBits;
        const unsigned chars = unsigned(__builtin_ctz(~good)) / 2;
        p += 3 * chars;
        out += chars;
        if (chars < 8) {
            from = p;
            at = out;
            return;
        }
    }
    while (to - p >= 3 && size_t(limit - p) >= 16) {
        const size_t whole = size_t(to - p) / 3 < 4 ? size_t(to - p) / 3 : 4;
        const __m128i lanes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), spread);
        const __m128i shaped = _mm_cmpeq_epi32(_mm_and_si128(lanes, shapeBits), shape);
        const __m128i v = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(lanes, low6), _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(lanes, 8), low6), 6)),
            _mm_slli_epi32(_mm_and_si128(_mm_srli_epi32(lanes, 16), low4), 12));
        const __m128i good = _mm_andnot_si128(_mm_cmpeq_epi32(_mm_and_si128(v, surrogateBits), surrogate),
                                              _mm_and_si128(shaped, _mm_cmpgt_epi32(v, overlong)));
        const unsigned mask = unsigned(_mm_movemask_ps(_mm_castsi128_ps(good)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, pack));
        const unsigned wanted = (1u << whole) - 1;
        const unsigned chars = (mask & wanted) != wanted ? unsigned(__builtin_ctz(~mask)) : unsigned(whole);
        p += 3 * chars;
        out += chars;
        if (chars < 4) {
            from = p;
            at = out;
            return;
        }
    }
    const size_t run = DecodeThreeByteRunScalar(p, size_t(to - p), out);
    from = p + run;
    at = out + run / 3;
}

// TakeTwoByteWords in fewer steps a block: a lane's two bytes less C2 and
// 80 are a lead's and a continuation's when neither is past its bound, and
// SSSE3's byte multiply-add makes the unit of the two (less 0x80).
__attribute__((target("ssse3"))) inline bool TakeTwoByteWordsShuffle(const unsigned char*& p, const unsigned char* to,
                                                                      const unsigned char* limit, WideChar*& out) {
    const unsigned char* q = p;
    WideChar* o = out;
    const __m128i least = _mm_set1_epi16(short(0x80C2));
    const __m128i bounds = _mm_set1_epi16(0x3F1D);
    const __m128i weights = _mm_set1_epi16(0x0140);  // the lead's six bits up, the continuation's as they are
    const __m128i zero = _mm_setzero_si128();
    while (size_t(limit - q) >= 16) {
        const __m128i v = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(q)), least);
        const __m128i good = _mm_cmpeq_epi16(_mm_subs_epu8(v, bounds), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                         _mm_add_epi16(_mm_maddubs_epi16(v, weights), _mm_set1_epi16(0x80)));
        const size_t left = size_t(to - q);
        const unsigned wholeBits = left >= 16 ? 0xFFFFu : (1u << (left & ~size_t(1))) - 1;
        // Two bits a lane: the first lane that is bad or past the piece.
        const unsigned lanes = unsigned(__builtin_ctz(~(unsigned(_mm_movemask_epi8(good)) & wholeBits))) / 2;
        q += 2 * lanes;
        o += lanes;
        if (lanes == 8 && q != to) continue;
        if (!LoneAsciiBeforeTwoByte(q, to)) break;
        *o++ = WideChar(*q++);
    }
    return EndTwoByteWords(p, q, to, limit, out, o);
}

// TakeThreeByteRunShuffle over [p, p + n): how many bytes it took.
__attribute__((target("ssse3"))) inline size_t DecodeThreeByteRunShuffle(const unsigned char* p, size_t n,
                                                                          const unsigned char* limit,
                                                                          WideChar* out) {
    const unsigned char* q = p;
    TakeThreeByteRunShuffle(q, p + n, limit, out);
    return size_t(q - p);
}

#endif

// CountHighBytesScalar for n up to 4080 (each byte lane of the sum counts
// to 255 at most).
inline size_t CountHighBytes(const unsigned char* p, size_t n) {
#if QOR_UNIT_SCAN_SSE2
    const __m128i zero = _mm_setzero_si128();
    __m128i lanes = zero;
    size_t i = 0;
    for (; n - i >= 16; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        lanes = _mm_sub_epi8(lanes, _mm_cmplt_epi8(v, zero));
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    const size_t count = size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
    return count + CountHighBytesScalar(p + i, n - i);
#else
    return CountHighBytesScalar(p, n);
#endif
}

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

// limit, when given: the end of the readable bytes, at or after p + n.
inline size_t DecodeTwoByteRun(const unsigned char* p, size_t n, WideChar* out,
                               const unsigned char* limit = nullptr) {
#if QOR_UNIT_SCAN_SSE2
    return DecodeTwoByteRunVector(p, n, out, limit);
#else
    (void)limit;
    return DecodeTwoByteRunScalar(p, n, out);
#endif
}

// limit: the end of the readable bytes, at or after p + n; out has room
// for 8 units more than the run gives.
inline size_t DecodeThreeByteRun(const unsigned char* p, size_t n, const unsigned char* limit, WideChar* out) {
#if QOR_UNIT_SCAN_SSSE3
    if (HasByteShuffle()) return DecodeThreeByteRunShuffle(p, n, limit, out);
#endif
    (void)limit;
    return DecodeThreeByteRunScalar(p, n, out);
}

inline void WidenAsciiExact(const unsigned char* p, size_t n, WideChar* out) {
#if QOR_UNIT_SCAN_SSE2
    WidenAsciiExactVector(p, n, out);
#else
    WidenAsciiExactScalar(p, n, out);
#endif
}

// limit: the end of the readable bytes, at or after p + n; out has room
// for 16 units more than n.
inline size_t WidenAscii(const unsigned char* p, size_t n, const unsigned char* limit, WideChar* out) {
#if QOR_UNIT_SCAN_SSE2
    bool ended;
    const size_t i = WidenAsciiBlocks(p, n, out, ended);
    if (ended || i == n) return i;
    if (size_t(limit - (p + i)) >= 16) return i + WidenShortAsciiVector(p + i, n - i, out + i);
    return i + WidenAsciiScalar(p + i, n - i, out + i);
#else
    (void)limit;
    return WidenAsciiScalar(p, n, out);
#endif
}

// The ASCII bytes from p (one at least, p < to) widened at out, both moved
// past them; a lone one before a byte above 0x7F (a space between words)
// needs no run of its own.
QOR_SCAN_INLINE void TakeAscii(const unsigned char*& p, const unsigned char* to, const unsigned char* limit,
                      WideChar*& out) {
    if (to - p >= 2 && p[1] >= 0x80) {
        *out++ = WideChar(*p++);
        return;
    }
    const size_t run = WidenAscii(p, size_t(to - p), limit, out);
    p += run;
    out += run;
}

#if QOR_UNIT_SCAN_SSE2

// DecodeUtf8Scalar by runs of one kind, three-byte ones with the byte
// shuffle when SHUFFLE (and so only in a function built for SSSE3).
template <bool SHUFFLE>
QOR_SCAN_INLINE bool DecodeUtf8Runs(const unsigned char* from, const unsigned char* to, const unsigned char* limit,
                                    WideChar*& out) {
    WideChar* o = out;
    const unsigned char* p = from;
    while (p != to) {
        const uint32_t lead = *p;
        if (lead < 0x80) {
            TakeAscii(p, to, limit, o);
            continue;
        }
        // Runs of one length: words of Cyrillic, a phrase of Japanese. A
        // run that takes nothing starts with a bad sequence.
        if (lead - 0xC2u <= 0xDFu - 0xC2u) {
#if QOR_UNIT_SCAN_SSSE3
            if constexpr (SHUFFLE) {
                if (!TakeTwoByteWordsShuffle(p, to, limit, o)) return false;
                continue;
            }
#endif
            if (!TakeTwoByteWords(p, to, limit, o)) return false;
        } else if ((lead & 0xF0) == 0xE0) {
#if QOR_UNIT_SCAN_SSSE3
            if constexpr (SHUFFLE) {
                const unsigned char* const start = p;
                TakeThreeByteRunShuffle(p, to, limit, o);
                if (p == start) return false;
                continue;
            }
#endif
            const size_t run = DecodeThreeByteRunScalar(p, size_t(to - p), o);
            if (run == 0) return false;
            p += run;
            o += run / 3;
        } else {
            // Four bytes, or a bad lead: one character.
            if (lead < 0xF0 || !DecodeUtf8Scalar(p, size_t(to - p) >= 4 ? p + 4 : to, o)) return false;
            p += 4;
        }
    }
    out = o;
    return true;
}

#if QOR_UNIT_SCAN_SSSE3
// Built for SSSE3 with every run inlined, so that a value's pointers stay
// in registers from one run to the next.
__attribute__((target("ssse3"), flatten)) inline bool DecodeUtf8Shuffle(const unsigned char* from,
                                                                        const unsigned char* to,
                                                                        const unsigned char* limit, WideChar*& out) {
    return DecodeUtf8Runs<true>(from, to, limit, out);
}
#endif

#endif

// Strict UTF-8 to UTF-16 of [from, to) at out, which moves past the units:
// DecodeUtf8Scalar by runs of one kind. limit: the end of the readable
// bytes, at or after to; out has room for 16 units more than to - from.
QOR_SCAN_INLINE bool DecodeUtf8(const unsigned char* from, const unsigned char* to, const unsigned char* limit,
                                WideChar*& out) {
#if QOR_UNIT_SCAN_SSSE3
    if (HasByteShuffle()) return DecodeUtf8Shuffle(from, to, limit, out);
#endif
#if QOR_UNIT_SCAN_SSE2
    return DecodeUtf8Runs<false>(from, to, limit, out);
#else
    (void)limit;
    return DecodeUtf8Scalar(from, to, out);
#endif
}

}  // namespace qor::scan
