// SPDX-License-Identifier: MIT
// UTF-7 to and from UTF-16 with the results of the Windows conversions
// called with flags 0, quirks included: bytes that are no part of UTF-7
// decode as themselves, and base64 runs always end with '-' on output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/codepages/code_page_codec.h"
#include "runtime/wide_string.h"

namespace qor::platform {

// Decodes length bytes of UTF-7. destination null: only counts. Returns the
// units written (or needed), or CONVERT_NO_ROOM.
int64_t Utf7ToUtf16(const unsigned char* source, size_t length, WideChar* destination,
                    size_t capacity);

// Encodes length UTF-16 units as UTF-7 (surrogates of either half go into
// base64 like any other unit). destination null: only counts. Returns the
// bytes written (or needed), or CONVERT_NO_ROOM.
int64_t Utf16ToUtf7(const WideChar* source, size_t length, unsigned char* destination,
                    size_t capacity);

}  // namespace qor::platform
