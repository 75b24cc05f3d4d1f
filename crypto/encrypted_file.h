// Encrypted files: the encrypted hex form of a tree, alone, as the whole
// content of a file. The element's operations of the same names delegate
// here; the form is made and read through the interface.
#pragma once

#include <cstdint>

#include "QorXmlObj.h"

namespace qor {

// element->LoadEncryptedHex on the content of an existing file. path:
// zero-terminated UTF-16. 0 when the file cannot be opened or read, is
// empty, holds 2^31 bytes or more, or its text does not load; the element is
// then unchanged.
int32_t LoadEncryptedFile(IQorXMLObject* element, const QorChar* path,
                          const unsigned char* key, uint16_t keyLength);

// Writes element->GetEncryptedHex's digits, nothing else, to the file,
// created or emptied. 1 when the write and the close succeed. 0 when the form
// cannot be made (the file is then not created or touched), or when the file
// cannot be created or written (a created file is left, emptied or partly
// written).
int32_t SaveEncryptedFile(IQorXMLObject* element, const QorChar* path,
                          const unsigned char* key, uint16_t keyLength);

}  // namespace qor
