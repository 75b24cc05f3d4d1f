// SPDX-License-Identifier: MIT
#include "engine/escape.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>

#include "engine/entity_table.h"
#include "runtime/number_text.h"

namespace qor {

namespace {

struct EscapeReference {
    WideChar character;
    const WideChar* reference;
};

// character  reference
const EscapeReference EscapeTable[] = {
    {u'<',  QOR_TEXT("&lt;")},
    {u'&',  QOR_TEXT("&amp;")},
    {u'>',  QOR_TEXT("&gt;")},
    {u'\'', QOR_TEXT("&apos;")},
    {u'"',  QOR_TEXT("&quot;")},
};

// Bit c is set for each unit c below 64 that ends a run AppendEscapedMarkup
// copies whole: the five mark-up characters and the terminating zero.
constexpr uint64_t ESCAPE_RUN_ENDS = 1ull | 1ull << u'<' | 1ull << u'&' | 1ull << u'>' |
                                     1ull << u'\'' | 1ull << u'"';

bool EndsEscapeRun(WideChar c) { return c < 64 && ((ESCAPE_RUN_ENDS >> c) & 1) != 0; }

const WideChar* EscapeReferenceOf(WideChar c) {
    for (const EscapeReference& row : EscapeTable) {
        if (row.character == c) return row.reference;
    }
    return nullptr;
}

// The longest name a reference may have: one more and the "&" is literal.
constexpr int32_t REFERENCE_NAME_LIMIT = 9;

int32_t ReadReferenceNumber(const WideChar* digits, int32_t count, int base) {
    return int32_t(ReadInteger(digits, size_t(count), base,
                               std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max()));
}

// Packed bucket entries: one length digit, four code-point digits, the name.
int32_t LookupEntity(const WideChar* lowered, int32_t length, bool capitalised) {
    int32_t sum = 0;
    for (int32_t k = 0; k < length; ++k) sum += lowered[k];
    int32_t matches = 0;
    int32_t firstCode = 0;
    int32_t secondCode = 0;
    for (const WideChar* entry = EntityTable[sum % ENTITY_BUCKET_COUNT]; *entry != 0;) {
        const int32_t entryLength = entry[0] - u'0';
        const WideChar* entryName = entry + 5;
        bool same = entryLength == length;
        for (int32_t k = 0; same && k < length; ++k) same = entryName[k] == lowered[k];
        if (same) {
            const int32_t code = (entry[1] - u'0') * 1000 + (entry[2] - u'0') * 100 +
                                 (entry[3] - u'0') * 10 + (entry[4] - u'0');
            (matches == 0 ? firstCode : secondCode) = code;
            ++matches;
        }
        entry = entryName + entryLength;
    }
    if (matches == 0) return 0;
    if (matches == 1) return firstCode;
    // A case pair: the entry written with capitals comes first.
    return capitalised ? firstCode : secondCode;
}

// The value of the reference whose `length` name units start at `name`;
// 0 when it names nothing.
int32_t ReferenceValue(const WideChar* name, const WideChar* lowered, int32_t length,
                       bool capitalised) {
    if (length >= 1 && lowered[0] == u'#') {
        if (length >= 2 && lowered[1] == u'x') return ReadReferenceNumber(name + 2, length - 2, 16);
        return ReadReferenceNumber(name + 1, length - 1, 10);
    }
    return LookupEntity(lowered, length, capitalised);
}

WideChar* PutCodePoint(WideChar* out, int32_t codePoint) {
    if (codePoint >= 1 && codePoint <= 0xFFFF) {
        *out++ = WideChar(codePoint);
        return out;
    }
    // Above the BMP this is the surrogate pair; values beyond U+10FFFF and
    // negative ones wrap the same way, in 32-bit arithmetic.
    const uint32_t offset = uint32_t(codePoint) - 0x10000u;
    *out++ = WideChar(0xD800u + ((offset >> 10) & 0x3FFu));
    *out++ = WideChar(0xDC00u + (offset & 0x3FFu));
    return out;
}

}  // namespace

WideString EscapeMarkup(const WideChar* text) {
    const size_t n = std::char_traits<WideChar>::length(text);
    WideString result;
    result.reserve(n + n / 10 + 7);
    for (size_t i = 0; i < n; ++i) {
        const WideChar c = text[i];
        const WideChar* reference = nullptr;
        for (const EscapeReference& row : EscapeTable) {
            if (row.character == c) reference = row.reference;
        }
        if (reference != nullptr) {
            result.append(reference);
        } else {
            result.push_back(c);
        }
    }
    return result;
}

WideString EscapeMarkup(const WideString& text) {
    return EscapeMarkup(text.c_str());
}

size_t EscapedMarkupLength(const WideChar* text) {
    size_t length = 0;
    for (;; ++text) {
        if (!EndsEscapeRun(*text)) {
            ++length;
            continue;
        }
        if (*text == 0) return length;
        length += std::char_traits<WideChar>::length(EscapeReferenceOf(*text));
    }
}

// Values are written far more often than they hold mark-up, so each one is
// scanned once and copied in runs; EscapeMarkup keeps the unit-by-unit form.
WideChar* WriteEscapedMarkup(WideChar* out, const WideChar* text) {
    for (;;) {
        const WideChar* run = text;
        while (!EndsEscapeRun(*text)) ++text;
        const size_t length = size_t(text - run);
        std::memcpy(out, run, length * sizeof(WideChar));
        out += length;
        if (*text == 0) return out;
        for (const WideChar* reference = EscapeReferenceOf(*text); *reference != 0; ++reference) {
            *out++ = *reference;
        }
        ++text;
    }
}

// Eight units at a time where SSE2 is there (the x86-64 baseline), unit by
// unit otherwise and for the rest; values are short, and a call to copy a
// run would cost more than most runs.
WideChar* WriteEscapedMarkup(WideChar* out, const WideChar* text, size_t length) {
    size_t i = 0;
    for (;;) {
#if defined(__SSE2__)
        for (; i + 8 <= length; i += 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            __m128i ends = _mm_cmpeq_epi16(units, _mm_setzero_si128());
            ends = _mm_or_si128(ends, _mm_cmpeq_epi16(units, _mm_set1_epi16('<')));
            ends = _mm_or_si128(ends, _mm_cmpeq_epi16(units, _mm_set1_epi16('&')));
            ends = _mm_or_si128(ends, _mm_cmpeq_epi16(units, _mm_set1_epi16('>')));
            ends = _mm_or_si128(ends, _mm_cmpeq_epi16(units, _mm_set1_epi16('\'')));
            ends = _mm_or_si128(ends, _mm_cmpeq_epi16(units, _mm_set1_epi16('"')));
            if (_mm_movemask_epi8(ends) != 0) break;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), units);
            out += 8;
        }
#endif
        // Up to the next unit that ends a run, or the end.
        WideChar c = 0;
        for (; i < length; ++i) {
            c = text[i];
            if (EndsEscapeRun(c)) break;
            *out++ = c;
        }
        if (i == length || c == 0) return out;
        for (const WideChar* reference = EscapeReferenceOf(c); *reference != 0; ++reference) {
            *out++ = *reference;
        }
        ++i;
    }
}

WideChar* UnescapeMarkupInto(WideChar* out, const WideChar* text, int32_t length) {
    int32_t i = 0;
    while (i < length) {
        if (text[i] != u'&') {
            *out++ = text[i];
            ++i;
            continue;
        }
        // The candidate name runs to the first ";" within reach.
        WideChar lowered[REFERENCE_NAME_LIMIT];
        int32_t nameLength = 0;
        bool capitalised = false;
        bool terminated = false;
        for (int32_t j = i + 1; j < length; ++j) {
            WideChar c = text[j];
            if (c == u';') {
                terminated = true;
                break;
            }
            if (c >= 0x80 || nameLength == REFERENCE_NAME_LIMIT) break;
            if (c >= u'A' && c <= u'Z') {
                c = WideChar(c + (u'a' - u'A'));
                capitalised = true;
            }
            lowered[nameLength++] = c;
        }
        const int32_t codePoint =
            terminated ? ReferenceValue(text + i + 1, lowered, nameLength, capitalised) : 0;
        if (codePoint == 0) {
            // Not a reference it can resolve: the "&" and what follows stay.
            *out++ = u'&';
            ++i;
            continue;
        }
        // Read before the units are written: out may be text itself.
        i += nameLength + 2;
        out = PutCodePoint(out, codePoint);
    }
    return out;
}

WideString UnescapeMarkup(const WideChar* text, int32_t length) {
    WideString result;
    if (length <= 0) return result;
    result.resize(size_t(length));
    WideChar* end = UnescapeMarkupInto(&result[0], text, length);
    result.resize(size_t(end - result.data()));
    return result;
}

}  // namespace qor
