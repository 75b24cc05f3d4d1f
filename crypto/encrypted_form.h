// SPDX-License-Identifier: MIT
// The encrypted hex form of a byte string: AES-128 in ECB mode over its
// whole blocks, the rest XORed with tailPad, written as upper-case hex
// digits. It knows bytes only; what the bytes are (a tree's XML in UTF-8)
// is the element layer's business.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/secret_buffer.h"

namespace qor {

// The largest byte count whose form (2n digits and two zero bytes) fits a
// signed 32-bit size.
constexpr size_t MAX_FORM_BYTES = (INT32_MAX - 2) / 2;

// The form of count bytes under a 16-byte key: a block of 2 * count + 2
// bytes from the C heap (the digits, then two zero bytes), which the caller
// frees with free() (QorXmlFreeString for a host). Null for a null key, a
// key length other than 16, count above MAX_FORM_BYTES, a cipher failure or
// no memory.
char* EncryptToHexForm(const unsigned char* plain, size_t count, const unsigned char* key,
                       uint16_t keyLength);

// The bytes of a form of length digits (either letter case), followed by
// two zero bytes, in plain. False for a text that is not a form (odd
// length, a length beyond the form's limit, digits that do not read), a
// null key, a key length other than 16, or a cipher failure.
bool DecryptHexForm(const char* hex, size_t length, const unsigned char* key,
                    uint16_t keyLength, CSecretBuffer<unsigned char>* plain);

}  // namespace qor
