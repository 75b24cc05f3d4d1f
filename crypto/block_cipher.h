// SPDX-License-Identifier: MIT
// The cipher step of the encrypted form: AES in ECB mode over the whole
// 16-byte blocks of a buffer, the bytes after the last whole block combined
// with tailPad. No key, cipher object or text is kept beyond a call.
#pragma once

#include <cstdint>

namespace qor {

// Results of EncryptBuffer and DecryptBuffer; they never leave the library.
constexpr int32_t CRYPT_OK = 0;
constexpr int32_t CRYPT_BAD_KEY_LENGTH = 1;  // the key length is not 16
constexpr int32_t CRYPT_NULL_ARGUMENT = 2;   // source, destination or key is null
constexpr int32_t CRYPT_BAD_LENGTH = 3;      // a negative byte count
constexpr int32_t CRYPT_BLOCK_FAILED = 5;    // the cipher library refused (exception caught)

constexpr int32_t CRYPT_BLOCK_SIZE = 16;
constexpr uint16_t CRYPT_KEY_LENGTH = 16;

// The bytes after the last whole block are XORed with this pad, byte i with
// tailPad[i]. It is a constant of the form's format, not a secret: a form
// can be read back only by a library that uses the same 16 bytes, so they
// must never change.
inline constexpr unsigned char tailPad[CRYPT_BLOCK_SIZE] = {
    0x5A, 0x3C, 0x96, 0xE1, 0x0F, 0x78, 0xA5, 0xD2,
    0x4B, 0x1E, 0xC3, 0x69, 0xF0, 0x87, 0x2D, 0xB4,
};

// Enciphers length bytes of source into destination (length bytes; the two
// may be the same buffer). Returns a CRYPT_* code; on any code but CRYPT_OK
// the destination's contents are unspecified.
int32_t EncryptBuffer(const unsigned char* source, unsigned char* destination,
                      int32_t length, const unsigned char* key, uint16_t keyLength);

// The inverse of EncryptBuffer under the same key.
int32_t DecryptBuffer(const unsigned char* source, unsigned char* destination,
                      int32_t length, const unsigned char* key, uint16_t keyLength);

// Enciphers count bytes (a multiple of 16) with AES in ECB mode under a key
// of keyLength bytes. False for a null pointer, a count that is negative or
// not a multiple of 16, a key length of 0 or not a multiple of 8, or when
// the cipher library refuses the key or the data.
bool EncryptBlocks(const unsigned char* key, uint16_t keyLength,
                   const unsigned char* source, unsigned char* destination, int32_t count);

// The inverse of EncryptBlocks.
bool DecryptBlocks(const unsigned char* key, uint16_t keyLength,
                   const unsigned char* source, unsigned char* destination, int32_t count);

}  // namespace qor
