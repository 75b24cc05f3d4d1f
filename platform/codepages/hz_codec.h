// SPDX-License-Identifier: MIT
// The encoder of HZ (code page 52936), GB2312 in 7-bit text between "~{"
// and "~}", on the recorded table of 936. ICU's own HZ encoder opens every
// text with a needless "~}" and leaves a text that ends in Chinese open;
// the system's encoder does neither.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/codepages/code_page_codec.h"
#include "runtime/wide_string.h"

namespace qor::platform {

constexpr uint32_t HZ_CODE_PAGE = 52936;

// Encodes length units as HZ: characters of the GB2312 rows of 936 as
// their two bytes less 0x80 each, inside "~{" ... "~}"; ASCII as itself
// ('~' as "~~"); anything else as '?'. The text always ends in ASCII.
// destination null: only counts. Returns the bytes written (or needed),
// CONVERT_NO_ROOM, or CONVERT_FAILED when the 936 table is not at hand.
int64_t Utf16ToHz(const WideChar* source, size_t length, unsigned char* destination,
                  size_t capacity);

}  // namespace qor::platform
