// SPDX-License-Identifier: MIT
// The encrypted form of a tree: its serialised XML in UTF-8 through
// crypto/'s byte form. Written against the interface, so the element's
// operations of the same names and test stand-ins share one path.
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

// element->LoadEncryptedHex on the content of an existing file. 0 when the
// file cannot be opened or read, is empty, holds 2^31 bytes or more, or its
// text does not load; the element is then unchanged.
int32_t LoadEncryptedFile(IQorXMLObject* element, const QorChar* path,
                          const unsigned char* key, uint16_t keyLength);

// Writes element->GetEncryptedHex's digits, nothing else, as the file's
// whole content, by a safe save: 0 when the form cannot be made, when the
// path is a directory, a pipe or a device, or when the new file cannot be
// created, written or put in place; the file at path is then as it was.
int32_t SaveEncryptedFile(IQorXMLObject* element, const QorChar* path,
                          const unsigned char* key, uint16_t keyLength);

}  // namespace qor
