// SPDX-License-Identifier: MIT
// Looking up encoding names in EncodingTable.
#include "encoding/code_page_lookup.h"

#include "encoding/encoding_table.h"

namespace qor {

namespace {

int32_t ReadDigits(const WideChar* text, int count) {
    int32_t value = 0;
    for (int i = 0; i < count; ++i) value = value * 10 + (text[i] - QOR_TEXT('0'));
    return value;
}

bool HasUtf32Prefix(const WideChar* name) {
    static const WideChar prefix[] = QOR_TEXT("UTF-32");
    for (int i = 0; prefix[i] != 0; ++i) {
        if (name[i] != prefix[i]) return false;  // also stops at the name's end
    }
    return true;
}

// Walks the packed entries of one bucket for a folded name of n units.
int32_t FindInBucket(const WideChar* bucket, const WideChar* folded, int32_t n) {
    const WideChar* entry = bucket;
    while (*entry != 0) {
        int32_t length = ReadDigits(entry, ENCODING_LENGTH_DIGITS);
        const WideChar* name = entry + ENCODING_LENGTH_DIGITS + ENCODING_CODE_PAGE_DIGITS;
        if (length == n) {
            int32_t i = 0;
            while (i < n && name[i] == folded[i]) ++i;
            if (i == n) return ReadDigits(entry + ENCODING_LENGTH_DIGITS, ENCODING_CODE_PAGE_DIGITS);
        }
        entry = name + length;
    }
    return CODE_PAGE_UNKNOWN;
}

}  // namespace

int32_t LookupCodePage(const WideChar* name) {
    if (name[0] == 0) return CODE_PAGE_ANSI;
    // The engine's own UTF-32 form is named only in upper case, and it wins
    // over the table's "utf-32" (12000) and over the length limit.
    if (HasUtf32Prefix(name)) return CODE_PAGE_UTF32;
    WideChar folded[ENCODING_NAME_LIMIT];
    int32_t n = 0;
    uint32_t sum = 0;
    for (; name[n] != 0; ++n) {
        if (n == ENCODING_NAME_LIMIT - 1) return CODE_PAGE_UNKNOWN;
        WideChar c = name[n];
        if (c >= QOR_TEXT('A') && c <= QOR_TEXT('Z')) c = static_cast<WideChar>(c + 0x20);
        folded[n] = c;
        sum += c;
    }
    return FindInBucket(EncodingTable[sum % ENCODING_BUCKET_COUNT], folded, n);
}

}  // namespace qor
