// SPDX-License-Identifier: MIT
#include "crypto/block_cipher.h"

#include <exception>

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>

namespace qor {

namespace {

bool IsBlockRequestValid(const unsigned char* key, uint16_t keyLength,
                         const unsigned char* source, unsigned char* destination,
                         int32_t count) {
    if (destination == nullptr || source == nullptr) return false;
    if (count < 0 || count % CRYPT_BLOCK_SIZE != 0) return false;
    if (key == nullptr) return false;
    return keyLength != 0 && keyLength % 8 == 0;
}

// Mode is the ECB encryption or decryption object. It lives only for this
// call; Crypto++ keeps its key schedule in a block that it wipes when the
// object ends, so no key material outlives the call.
template <typename Mode>
bool ProcessBlocks(const unsigned char* key, uint16_t keyLength,
                   const unsigned char* source, unsigned char* destination, int32_t count) {
    if (!IsBlockRequestValid(key, keyLength, source, destination, count)) return false;
    try {
        Mode mode;
        mode.SetKey(key, keyLength, CryptoPP::g_nullNameValuePairs);
        mode.ProcessData(destination, source, static_cast<size_t>(count));
        return true;
    } catch (const CryptoPP::Exception&) {
        // An AES key of 8, 40, ... bytes passes the checks above but is
        // refused here.
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

template <bool (*Blocks)(const unsigned char*, uint16_t, const unsigned char*,
                         unsigned char*, int32_t)>
int32_t ProcessBuffer(const unsigned char* source, unsigned char* destination,
                      int32_t length, const unsigned char* key, uint16_t keyLength) {
    if (source == nullptr || destination == nullptr || key == nullptr) {
        return CRYPT_NULL_ARGUMENT;
    }
    if (keyLength != CRYPT_KEY_LENGTH) return CRYPT_BAD_KEY_LENGTH;
    if (length < 0) return CRYPT_BAD_LENGTH;
    const int32_t tail = length % CRYPT_BLOCK_SIZE;
    const int32_t whole = length - tail;
    if (whole > 0 && !Blocks(key, CRYPT_KEY_LENGTH, source, destination, whole)) {
        return CRYPT_BLOCK_FAILED;
    }
    // XOR is its own inverse, so the tail step is the same both ways.
    for (int32_t i = 0; i < tail; ++i) {
        destination[whole + i] = static_cast<unsigned char>(source[whole + i] ^ tailPad[i]);
    }
    return CRYPT_OK;
}

}  // namespace

bool EncryptBlocks(const unsigned char* key, uint16_t keyLength,
                   const unsigned char* source, unsigned char* destination, int32_t count) {
    return ProcessBlocks<CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption>(
        key, keyLength, source, destination, count);
}

bool DecryptBlocks(const unsigned char* key, uint16_t keyLength,
                   const unsigned char* source, unsigned char* destination, int32_t count) {
    return ProcessBlocks<CryptoPP::ECB_Mode<CryptoPP::AES>::Decryption>(
        key, keyLength, source, destination, count);
}

int32_t EncryptBuffer(const unsigned char* source, unsigned char* destination,
                      int32_t length, const unsigned char* key, uint16_t keyLength) {
    return ProcessBuffer<EncryptBlocks>(source, destination, length, key, keyLength);
}

int32_t DecryptBuffer(const unsigned char* source, unsigned char* destination,
                      int32_t length, const unsigned char* key, uint16_t keyLength) {
    return ProcessBuffer<DecryptBlocks>(source, destination, length, key, keyLength);
}

}  // namespace qor
