// SPDX-License-Identifier: MIT
#include "crypto/encrypted_form.h"

#include <cstdlib>
#include <exception>
#include <vector>

#include "crypto/block_cipher.h"
#include "crypto/hex_text.h"

namespace qor {

char* EncryptToHexForm(const unsigned char* plain, size_t count, const unsigned char* key,
                       uint16_t keyLength) {
    if (count > MAX_FORM_BYTES) return nullptr;
    try {
        const auto n = static_cast<int32_t>(count);
        std::vector<unsigned char> cipher(count);
        if (EncryptBuffer(plain, cipher.data(), n, key, keyLength) != CRYPT_OK) return nullptr;
        // From the same heap as every block the library hands out.
        auto* form = static_cast<char*>(std::calloc(2 * count + 2, 1));
        if (form == nullptr) return nullptr;
        WriteHexDigits(cipher.data(), cipher.size(), form);
        return form;
    } catch (const std::exception&) {
        // No memory for the cipher text, or the cipher library refused.
        return nullptr;
    }
}

bool DecryptHexForm(const char* hex, size_t length, const unsigned char* key,
                    uint16_t keyLength, CSecretBuffer<unsigned char>* plain) {
    // DecryptBuffer counts in signed 32 bits; a longer text cannot be a form.
    if (hex == nullptr || length > static_cast<size_t>(INT32_MAX)) return false;
    try {
        const size_t count = length / 2;
        // One byte more than needed keeps the pointers valid for an empty
        // text, which the caller then refuses like any text that is not a
        // document.
        std::vector<unsigned char> cipher(count + 1);
        if (!HexToBytes(cipher.data(), count, hex, length)) return false;
        plain->Reset(count + 2);
        return DecryptBuffer(cipher.data(), plain->data(), static_cast<int32_t>(count), key,
                             keyLength) == CRYPT_OK;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace qor
