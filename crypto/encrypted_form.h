// The encrypted hex form of an element tree: the serialised XML text in
// UTF-8, AES-128 in ECB mode over its whole blocks, the rest XORed with
// tailPad, written as upper-case hex digits. The element's operations of the
// same names delegate here; the tree is reached only through the interface.
#pragma once

#include <cstdint>

#include "QorXmlObj.h"

namespace qor {

// Replaces element's contents, as LoadXml does, by the tree whose encrypted
// form is hex (zero-terminated 8-bit text, either letter case) under a
// 16-byte key. 1 on success; 0 for a null or odd-length text, a null key, a
// key length other than 16, a cipher failure, or a decrypted text that does
// not load; the element is then unchanged.
int32_t LoadEncryptedHex(IQorXMLObject* element, const char* hex, const unsigned char* key,
                         uint16_t keyLength);

// The encrypted form of element's tree: a block of 2n + 2 bytes, the 2n
// digits followed by two zero bytes, n being the UTF-8 byte count of the
// serialised text. The caller frees it with QorXmlFreeString. Null for a
// null key, a key length other than 16, a cipher failure, no memory, or a
// form whose size does not fit a signed 32-bit number.
char* GetEncryptedHex(IQorXMLObject* element, const unsigned char* key, uint16_t keyLength);

}  // namespace qor
