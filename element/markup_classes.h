// SPDX-License-Identifier: MIT
// The strict loader's character classes, and its searches for one markup
// unit: the same for UTF-16 units and for bytes of UTF-8 or a code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "element/unit_scan.h"

namespace qor::strict {

// ASCII classes; a unit above U+007F only ever starts or continues a name.
enum : uint8_t {
    CLASS_SPACE = 0x1,          // space, tab, LF, CR
    CLASS_TAG_NAME_END = 0x2,   // zero, whitespace, "/", ">": ends the name of a tag
    CLASS_ODD_IN_NAME = 0x4,    // ends an element's name short of the tag's name,
                                // or an attribute-reader token: "<=\?!"';"
    CLASS_ATTRIBUTE_END = 0x8,  // ends (or is not) an attribute name of the usual
                                // shape: zero, whitespace, "=>/?"'<[]"
    CLASS_NAME_START = 0x10,    // "A"-"Z", "_", ":", U+0061 and above
};

// Bytes above 0x7F (parts of UTF-8 sequences) have the class of a unit
// above U+007F, so a byte needs no test before its look-up.
struct ClassTable {
    uint8_t classes[256];
};

constexpr ClassTable MakeClasses() {
    ClassTable t{};
    for (int c = 128; c < 256; ++c) t.classes[c] = CLASS_NAME_START;
    for (int c = 0; c < 128; ++c) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        uint8_t k = 0;
        if (space) k |= CLASS_SPACE;
        if (c == 0 || space || c == '/' || c == '>') k |= CLASS_TAG_NAME_END;
        for (char odd : {'<', '=', '\\', '?', '!', '"', '\'', ';'}) {
            if (c == odd) k |= CLASS_ODD_IN_NAME;
        }
        if (c == 0 || space) k |= CLASS_ATTRIBUTE_END;
        for (char end : {'=', '>', '/', '?', '"', '\'', '<', '[', ']'}) {
            if (c == end) k |= CLASS_ATTRIBUTE_END;
        }
        if ((c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x61) k |= CLASS_NAME_START;
        t.classes[c] = k;
    }
    return t;
}

inline constexpr ClassTable Classes = MakeClasses();

template <class Unit>
inline uint8_t ClassOf(Unit c) {
    if constexpr (sizeof(Unit) == 1) {
        return Classes.classes[c];
    } else {
        return c < 0x80 ? Classes.classes[c] : uint8_t(CLASS_NAME_START);
    }
}

template <class Unit>
inline bool Is(Unit c, uint8_t mask) {
    return (ClassOf(c) & mask) != 0;
}

// The first `wanted` unit at or after p, or end.
template <class Unit>
inline const Unit* FindUnit(const Unit* p, const Unit* end, Unit wanted) {
    if constexpr (sizeof(Unit) == 1) {
#if QOR_UNIT_SCAN_SSE2
        // Mostly it lies a few bytes on (the line break and indent before
        // the next tag, the end tag after a short text): one block, no call.
        if (size_t(end - p) >= 16) {
            const unsigned mask = scan::MatchMask(p, wanted);
            if (mask != 0) return p + unsigned(__builtin_ctz(mask));
            p += 16;
        }
#endif
        const void* found = std::memchr(p, wanted, size_t(end - p));
        return found != nullptr ? static_cast<const Unit*>(found) : end;
    } else {
        return scan::FindEither(p, end, wanted, wanted);
    }
}

#if QOR_UNIT_SCAN_SSE2
// The bytes of v that end every name: control bytes and space, and "<",
// "=", ">" and "?" (0x3C to 0x3F).
inline __m128i ControlsAndMarks(__m128i v) {
    const __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x20)), v);
    const __m128i marks = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xFC))), _mm_set1_epi8(0x3C));
    return _mm_or_si128(controls, marks);
}
// The bytes of v equal to any of the characters.
template <typename... Chars>
inline __m128i AnyOf(__m128i v, Chars... characters) {
    __m128i m = _mm_setzero_si128();
    ((m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(char(characters))))), ...);
    return m;
}
// Bit k set when byte k of the sixteen at p may end an attribute name: each
// byte of CLASS_ATTRIBUTE_END, and control bytes that the class table tells
// apart.
inline unsigned NameEndCandidates(__m128i v) {
    return unsigned(_mm_movemask_epi8(_mm_or_si128(ControlsAndMarks(v), AnyOf(v, '"', '\'', '/', '[', ']'))));
}
// Bit k set when byte k of v may end a tag's name or be odd in it: each
// byte of CLASS_TAG_NAME_END and CLASS_ODD_IN_NAME, and control bytes.
inline unsigned TagNameStops(__m128i v) {
    return unsigned(
        _mm_movemask_epi8(_mm_or_si128(ControlsAndMarks(v), AnyOf(v, '/', '!', '"', '\'', ';', '\\'))));
}
// A superset of NameEndCandidates that takes fewer steps: every byte up to
// 0x3F or above 0x7F (below 0x40 as signed bytes), "[" and "]". When its
// first byte is "=", that ends the name and every byte before is ASCII.
inline unsigned NameStopsLoose(__m128i v) {
    const __m128i outside = _mm_cmplt_epi8(v, _mm_set1_epi8(0x40));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(outside, AnyOf(v, '[', ']'))));
}
// A superset of TagNameStops in the same way: every byte up to 0x3F or
// above 0x7F, and "\\". When its first byte ends a tag's name, no byte
// before is odd in it.
inline unsigned TagNameStopsLoose(__m128i v) {
    const __m128i outside = _mm_cmplt_epi8(v, _mm_set1_epi8(0x40));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(outside, AnyOf(v, '\\'))));
}
inline unsigned NameEndCandidates(const unsigned char* p) {
    return NameEndCandidates(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}
#endif

}  // namespace qor::strict
