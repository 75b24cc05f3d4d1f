// SPDX-License-Identifier: MIT
// Bytes as hexadecimal text and back, for the encrypted form.
#pragma once

#include <cstddef>

namespace qor {

// Writes the two upper-case hex digits of each of count bytes, high digit
// first, at destination[2i] and destination[2i + 1] (2 * count characters,
// no terminator).
void WriteHexDigits(const unsigned char* bytes, size_t count, char* destination);

// Reads textLength characters of text as textLength / 2 bytes into
// destination. Each pair is read on its own with the string-to-long rules
// in base 16 and keeps the low 8 bits of the number: leading white space
// and a sign are taken ("-1" gives 0xFF), reading stops at the first
// character that is not a hex digit ("A?" gives 0x0A) and a pair without a
// leading digit gives 0. False when textLength is odd, when capacity is
// below textLength / 2, or when a pointer that is needed is null.
bool HexToBytes(unsigned char* destination, size_t capacity, const char* text,
                size_t textLength);

}  // namespace qor
