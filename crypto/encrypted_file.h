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

// Writes element->GetEncryptedHex's digits, nothing else, as the file's
// whole content. They go into a new file beside it that takes its place
// (the place of the file a link there leads to) only once all of them are
// written. 1 on success. 0 when the form cannot be made, when the path is a
// directory, a pipe or a device, or when the new file cannot be created,
// written or put in place; the file at path is then as it was.
int32_t SaveEncryptedFile(IQorXMLObject* element, const QorChar* path,
                          const unsigned char* key, uint16_t keyLength);

}  // namespace qor
