// SPDX-License-Identifier: MIT
// UTF-16 text to UTF-8 bytes and back through the conversion pair. The
// bytes are counted first and written into a buffer of exactly that size,
// so a buffer that must be wiped is never copied while it grows.
#pragma once

#include <cstddef>
#include <string>

#include "runtime/wide_string.h"

namespace qor::platform {

// The UTF-8 byte count of length units (a lone surrogate counts as U+FFFD).
// False when the text does not convert.
bool CountUtf8(const WideChar* text, size_t length, size_t* count);

// The UTF-8 byte count of length units whose UTF-8 holds no U+FFFD (EF BF
// BD), which is also what a surrogate that is not half of a pair becomes:
// false, with no count, for a text holding either.
bool CountUtf8OfExactText(const WideChar* text, size_t length, size_t* count);

// Writes the UTF-8 of length units into exactly count bytes, as CountUtf8
// counted them. False when the text does not convert to count bytes.
bool WriteUtf8(const WideChar* text, size_t length, char* bytes, size_t count);

// Both steps into a string; empty when the text does not convert.
std::string ToUtf8(const WideChar* text, size_t length);

// UTF-16 of length bytes (at most INT_MAX); an invalid sequence becomes
// U+FFFD. Empty when nothing converts.
WideString FromUtf8(const char* bytes, size_t length);

}  // namespace qor::platform
