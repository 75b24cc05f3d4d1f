// SPDX-License-Identifier: MIT
// UTF-8 to and from UTF-16 with the results of the Windows conversions
// called with flags 0: invalid input is replaced, never rejected.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/codepages/code_page_codec.h"
#include "runtime/wide_string.h"

namespace qor::platform {

// Decodes length bytes of UTF-8 into UTF-16. Each invalid or cut sequence
// becomes one U+FFFD covering the bytes that could still have begun a valid
// sequence, with the system's one twist: the second byte of an overlong or
// surrogate form is taken into it (E0 80 80 gives two U+FFFD, not three).
// destination null: only counts. Returns the units written (or needed), or
// CONVERT_NO_ROOM when capacity units are too few.
int64_t Utf8ToUtf16(const unsigned char* source, size_t length, WideChar* destination,
                    size_t capacity);

// Encodes length UTF-16 units as UTF-8; a surrogate that is not half of a
// pair is written as U+FFFD (EF BF BD). destination null: only counts.
// Returns the bytes written (or needed), or CONVERT_NO_ROOM.
int64_t Utf16ToUtf8(const WideChar* source, size_t length, unsigned char* destination,
                    size_t capacity);

// Utf16ToUtf8 with no vector blocks: what a machine without SSSE3 runs,
// kept callable so that the tests hold every path to the same bytes.
int64_t Utf16ToUtf8Portable(const WideChar* source, size_t length, unsigned char* destination,
                            size_t capacity);
// Utf16ToUtf8 with the vector blocks of eight units only, where the machine
// has them: what a machine without AVX2 runs.
int64_t Utf16ToUtf8EightUnitBlocks(const WideChar* source, size_t length, unsigned char* destination,
                                   size_t capacity);

}  // namespace qor::platform
