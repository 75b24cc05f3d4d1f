// SPDX-License-Identifier: MIT
// ICU's converters for the code pages without a recorded table. Each call
// opens its own converter, so nothing is shared between threads; ICU keeps
// the converter data itself cached and thread-safe. ICU does the mapping,
// and the callbacks here give the system's treatment of what does not map:
// one default character per UTF-16 unit, with the used-default flag.
#include "platform/codepages/icu_code_pages.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <type_traits>

namespace qor::platform {

static_assert(sizeof(WideChar) == sizeof(UChar), "ICU works on UTF-16 units");

namespace {

constexpr uint16_t QUESTION_MARK = 0x003F;
// The Japanese code pages decode what they cannot read as the recorded
// Japanese tables (932, 20932) do.
constexpr uint16_t KATAKANA_MIDDLE_DOT = 0x30FB;

constexpr const char* ISO_2022_JP = "ISO_2022,locale=ja,version=0";
constexpr const char* JIS7 = "ISO_2022,locale=ja,version=3";
constexpr const char* ISO_2022_KR = "ISO_2022,locale=ko,version=0";
constexpr const char* ISO_2022_CN = "ISO_2022,locale=zh,version=0";

// Sorted by code page; the names are those of codepages.tsv. The three
// ISO-2022-JP code pages read alike, shift-out katakana included (JIS7 is
// the ICU converter that reads everything any of them writes), and differ
// in how they write half-width katakana: 50220 as full-width, 50221 after
// ESC ( I, 50222 between shift-out and shift-in.
const IcuCodePage ICU_CODE_PAGES[] = {
    {20936, "ibm-1383", "ibm-1383", QUESTION_MARK, KANA_AS_CONVERTER},
    {50220, JIS7, ISO_2022_JP, KATAKANA_MIDDLE_DOT, KANA_AS_CONVERTER},
    {50221, JIS7, ISO_2022_JP, KATAKANA_MIDDLE_DOT, KANA_DESIGNATED},
    {50222, JIS7, JIS7, KATAKANA_MIDDLE_DOT, KANA_AS_CONVERTER},
    {50225, ISO_2022_KR, ISO_2022_KR, QUESTION_MARK, KANA_AS_CONVERTER},
    {50227, ISO_2022_CN, ISO_2022_CN, QUESTION_MARK, KANA_AS_CONVERTER},
    {51932, "EUC-JP", "EUC-JP", KATAKANA_MIDDLE_DOT, KANA_AS_CONVERTER},
    {51936, "ibm-1383", "ibm-1383", QUESTION_MARK, KANA_AS_CONVERTER},
    {51949, "ibm-970", "ibm-970", QUESTION_MARK, KANA_AS_CONVERTER},
    {52936, "HZ", "HZ", QUESTION_MARK, KANA_AS_CONVERTER},
    {54936, "gb18030", "gb18030", QUESTION_MARK, KANA_AS_CONVERTER},
    {57002, "windows-57002", "windows-57002", QUESTION_MARK, KANA_AS_CONVERTER},
    {57003, "windows-57003", "windows-57003", QUESTION_MARK, KANA_AS_CONVERTER},
    {57004, "windows-57004", "windows-57004", QUESTION_MARK, KANA_AS_CONVERTER},
    {57005, "windows-57005", "windows-57005", QUESTION_MARK, KANA_AS_CONVERTER},
    {57006, "windows-57006", "windows-57006", QUESTION_MARK, KANA_AS_CONVERTER},
    {57007, "windows-57007", "windows-57007", QUESTION_MARK, KANA_AS_CONVERTER},
    {57008, "windows-57008", "windows-57008", QUESTION_MARK, KANA_AS_CONVERTER},
    {57009, "windows-57009", "windows-57009", QUESTION_MARK, KANA_AS_CONVERTER},
    {57010, "windows-57010", "windows-57010", QUESTION_MARK, KANA_AS_CONVERTER},
    {57011, "windows-57011", "windows-57011", QUESTION_MARK, KANA_AS_CONVERTER},
};

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter OpenConverter(const char* name) {
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name, &status));
    if (U_FAILURE(status)) converter.reset();
    return converter;
}

bool IsSubstitution(UConverterCallbackReason reason) {
    return reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR;
}

void WriteUnicodeDefault(const void* context, UConverterToUnicodeArgs* args, const char*,
                         int32_t, UConverterCallbackReason reason, UErrorCode* status) {
    if (!IsSubstitution(reason)) return;
    const UChar unit = *static_cast<const UChar*>(context);
    *status = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &unit, 1, 0, status);
}

// The substitution bytes are set on the converter, so that a stateful one
// writes them in the state they need (back to ASCII after ESC $ B).
void WriteDefaultPerUnit(const void* context, UConverterFromUnicodeArgs* args, const UChar*,
                         int32_t length, UChar32, UConverterCallbackReason reason,
                         UErrorCode* status) {
    if (!IsSubstitution(reason)) return;
    *static_cast<bool*>(const_cast<void*>(context)) = true;
    *status = U_ZERO_ERROR;
    for (int32_t i = 0; i < length && U_SUCCESS(*status); ++i) {
        ucnv_cbFromUWriteSub(args, 0, status);
    }
}

// Sizes and overflow the same way for both directions: ICU preflights when
// given no room and reports U_BUFFER_OVERFLOW_ERROR with the full size.
int64_t Outcome(int32_t produced, UErrorCode status, bool counting) {
    if (status == U_BUFFER_OVERFLOW_ERROR) return counting ? int64_t(produced) : CONVERT_NO_ROOM;
    if (U_FAILURE(status)) return CONVERT_FAILED;
    return int64_t(produced);
}

// ICU's own preflighting (ucnv_fromUChars with no room) undercounts for
// some converters: ISCII drops a byte of a substitution whenever its output
// overflows inside the callback, which preflighting does at once and a
// chunked count at every chunk's end. Counting therefore feeds the source in
// pieces whose whole output fits the scratch block (ICU's bound for a string
// of that length), so the output never overflows and the count is exactly
// what a write of the same text produces.
// With flush false the converter stays in the state the text leaves it in
// (no return to ASCII at the end).
int64_t CountFromUtf16(UConverter* converter, const UChar* source, int32_t length, bool flush,
                       UErrorCode* status) {
    char scratch[4096];
    const int32_t maxCharSize = std::max<int32_t>(ucnv_getMaxCharSize(converter), 1);
    const int32_t piece =
        std::max<int32_t>(int32_t(sizeof scratch) / maxCharSize - 10, 1);
    const UChar* in = source;
    const UChar* const end = source + length;
    int64_t total = 0;
    while (U_SUCCESS(*status)) {
        const UChar* pieceEnd = end - in > piece ? in + piece : end;
        const bool last = pieceEnd == end;
        char* out = scratch;
        ucnv_fromUnicode(converter, &out, scratch + sizeof scratch, &in, pieceEnd, nullptr,
                         last && flush, status);
        total += out - scratch;
        // Not expected with the bound above; the rest still drains.
        if (*status == U_BUFFER_OVERFLOW_ERROR) {
            *status = U_ZERO_ERROR;
            continue;
        }
        if (last && in == end) break;
    }
    if (U_FAILURE(*status)) return CONVERT_FAILED;
    return total > INT32_MAX ? CONVERT_FAILED : total;
}

bool IsHalfWidthKatakana(UChar unit) {
    return unit >= 0xFF61 && unit <= 0xFF9F;
}

// Whether the converter, from its initial state, writes the text's first
// character with an escape sequence ahead of it (a character that needs no
// designation is written in ASCII).
bool StartsWithEscape(UConverter* converter, const UChar* source, int32_t length) {
    const int32_t first = length > 1 && U16_IS_LEAD(source[0]) && U16_IS_TRAIL(source[1]) ? 2 : 1;
    char probe[32];
    char* out = probe;
    const UChar* in = source;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_resetFromUnicode(converter);
    ucnv_fromUnicode(converter, &out, probe + sizeof probe, &in, source + first, nullptr, true,
                     &status);
    ucnv_resetFromUnicode(converter);
    return out > probe && probe[0] == '\x1B';
}

// ISO-2022-JP with half-width katakana of its own: each run of them is
// designated with ESC ( I and written one byte each (U+FF61 as 21); the
// converter writes everything between the runs from its initial state, and
// returns to ASCII only at the end of the text, so that a run follows
// straight on. After a run, what the converter writes in ASCII needs
// ESC ( B first.
int64_t WriteDesignatedKana(UConverter* converter, const UChar* source, int32_t length,
                            unsigned char* destination, size_t capacity, UErrorCode* status) {
    static const char DESIGNATE_KANA[] = {'\x1B', '(', 'I'};
    static const char DESIGNATE_ASCII[] = {'\x1B', '(', 'B'};
    int64_t written = 0;
    auto put = [&](const char* bytes, size_t count) {
        if (destination) {
            if (capacity - size_t(written) < count) return false;
            std::copy(bytes, bytes + count, destination + written);
        }
        written += int64_t(count);
        return true;
    };
    bool inKana = false;
    int32_t i = 0;
    while (i < length) {
        int32_t end = i;
        while (end < length && !IsHalfWidthKatakana(source[end])) ++end;
        if (end > i) {
            if (inKana && !StartsWithEscape(converter, source + i, end - i) &&
                !put(DESIGNATE_ASCII, sizeof DESIGNATE_ASCII)) {
                return CONVERT_NO_ROOM;
            }
            inKana = false;
            // A lone lead surrogate at the end of the stretch is written
            // now (as the default character), not held for a trail.
            const bool flush = end == length || U16_IS_LEAD(source[end - 1]);
            ucnv_resetFromUnicode(converter);
            if (destination) {
                char* out = reinterpret_cast<char*>(destination + written);
                const UChar* in = source + i;
                ucnv_fromUnicode(converter, &out, reinterpret_cast<char*>(destination + capacity),
                                 &in, source + end, nullptr, flush, status);
                if (*status == U_BUFFER_OVERFLOW_ERROR) return CONVERT_NO_ROOM;
                if (U_FAILURE(*status)) return CONVERT_FAILED;
                written = out - reinterpret_cast<char*>(destination);
            } else {
                const int64_t stretch = CountFromUtf16(converter, source + i, end - i, flush, status);
                if (stretch < 0) return stretch;
                written += stretch;
            }
            i = end;
        }
        if (i < length) {
            if (!inKana && !put(DESIGNATE_KANA, sizeof DESIGNATE_KANA)) return CONVERT_NO_ROOM;
            inKana = true;
            for (; i < length && IsHalfWidthKatakana(source[i]); ++i) {
                const char byte = char(source[i] - 0xFF61 + 0x21);
                if (!put(&byte, 1)) return CONVERT_NO_ROOM;
            }
        }
    }
    if (inKana && !put(DESIGNATE_ASCII, sizeof DESIGNATE_ASCII)) return CONVERT_NO_ROOM;
    return written > INT32_MAX ? CONVERT_FAILED : written;
}

}  // namespace

const IcuCodePage* FindIcuCodePage(uint32_t codePage) {
    const auto* end = std::end(ICU_CODE_PAGES);
    const auto* found = std::lower_bound(
        std::begin(ICU_CODE_PAGES), end, codePage,
        [](const IcuCodePage& entry, uint32_t key) { return entry.codePage < key; });
    return found != end && found->codePage == codePage ? found : nullptr;
}

int64_t IcuToUtf16(const IcuCodePage& codePage, const unsigned char* source, size_t length,
                   WideChar* destination, size_t capacity) {
    if (length > size_t(INT32_MAX) || capacity > size_t(INT32_MAX)) return CONVERT_FAILED;
    Converter converter = OpenConverter(codePage.decoderName);
    if (!converter) return CONVERT_FAILED;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter.get(), WriteUnicodeDefault, &codePage.unicodeDefault, nullptr,
                        nullptr, &status);
    if (U_FAILURE(status)) return CONVERT_FAILED;
    const bool counting = destination == nullptr;
    const int32_t produced =
        ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(destination),
                      counting ? 0 : int32_t(capacity), reinterpret_cast<const char*>(source),
                      int32_t(length), &status);
    return Outcome(produced, status, counting);
}

int64_t Utf16ToIcu(const IcuCodePage& codePage, const WideChar* source, size_t length,
                   unsigned char* destination, size_t capacity, const char* defaultChar,
                   int* usedDefaultChar) {
    if (length > size_t(INT32_MAX) || capacity > size_t(INT32_MAX)) return CONVERT_FAILED;
    Converter converter = OpenConverter(codePage.encoderName);
    if (!converter) return CONVERT_FAILED;
    UErrorCode status = U_ZERO_ERROR;
    const char question = '?';
    const char* substitute = defaultChar ? defaultChar : &question;
    // A default character of 0x80 or above is taken as a lead byte with its
    // trail, as the double-byte tables take it.
    const int8_t substituteLength =
        defaultChar && static_cast<unsigned char>(defaultChar[0]) >= 0x80 && defaultChar[1] ? 2 : 1;
    ucnv_setSubstChars(converter.get(), substitute, substituteLength, &status);
    // The system maps by best fit where it has no exact mapping; ICU's
    // fallbacks are its best-fit entries.
    ucnv_setFallback(converter.get(), true);
    bool used = false;
    ucnv_setFromUCallBack(converter.get(), WriteDefaultPerUnit, &used, nullptr, nullptr, &status);
    if (U_FAILURE(status)) return CONVERT_FAILED;
    int64_t outcome;
    if (codePage.kanaForm == KANA_DESIGNATED) {
        outcome = WriteDesignatedKana(converter.get(), reinterpret_cast<const UChar*>(source),
                                      int32_t(length), destination, capacity, &status);
    } else if (destination == nullptr) {
        outcome = CountFromUtf16(converter.get(), reinterpret_cast<const UChar*>(source),
                                 int32_t(length), true, &status);
    } else {
        const int32_t produced = ucnv_fromUChars(
            converter.get(), reinterpret_cast<char*>(destination), int32_t(capacity),
            reinterpret_cast<const UChar*>(source), int32_t(length), &status);
        outcome = Outcome(produced, status, false);
    }
    if (outcome >= 0 && usedDefaultChar) *usedDefaultChar = used ? 1 : 0;
    return outcome;
}

}  // namespace qor::platform
