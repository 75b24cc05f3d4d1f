// SPDX-License-Identifier: MIT
// The code pages the system has but the recorded reference lacks (the
// ISO-2022 and EUC families, GB18030, HZ, ISCII and GB2312): ICU's
// converters, with the system's conventions on top.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/codepages/code_page_codec.h"
#include "runtime/wide_string.h"

namespace qor::platform {

// How a Japanese ISO-2022 code page writes half-width katakana where its
// ICU converter would not: 50221 designates them (ESC ( I) and writes one
// byte each.
enum IcuKanaForm : uint8_t {
    KANA_AS_CONVERTER,
    KANA_DESIGNATED,
};

struct IcuCodePage {
    uint32_t codePage;
    const char* decoderName;     // as ucnv_open takes it
    const char* encoderName;
    uint16_t unicodeDefault;     // what each bad or unmapped sequence decodes to
    IcuKanaForm kanaForm;
};

// The ICU-backed code page codePage, or null.
const IcuCodePage* FindIcuCodePage(uint32_t codePage);

// Decodes length bytes, each bad or unmapped sequence as the code page's
// Unicode default. destination null: only counts. Returns the units written
// (or needed), CONVERT_NO_ROOM, or CONVERT_FAILED when ICU cannot open the
// converter or fails.
int64_t IcuToUtf16(const IcuCodePage& codePage, const unsigned char* source, size_t length,
                   WideChar* destination, size_t capacity);

// Encodes length units with ICU's best-fit mappings; each UTF-16 unit
// without a mapping becomes the default character ('?', or defaultChar: one
// byte, or two when the first is 0x80 or above and the second is not 0),
// in the converter's state for the stateful code pages, and sets
// *usedDefaultChar when given.
// destination null: only counts. Returns the bytes written (or needed),
// CONVERT_NO_ROOM or CONVERT_FAILED.
int64_t Utf16ToIcu(const IcuCodePage& codePage, const WideChar* source, size_t length,
                   unsigned char* destination, size_t capacity, const char* defaultChar,
                   int* usedDefaultChar);

}  // namespace qor::platform
