// SPDX-License-Identifier: MIT
#include "crypto/secret_buffer.h"

#include <cryptopp/misc.h>

namespace qor {

// Wipes byte by byte through Crypto++, so callers scale item counts by sizeof(T).
void WipeMemory(void* data, size_t size) {
    CryptoPP::SecureWipeBuffer(static_cast<unsigned char*>(data), size);
}

}  // namespace qor
