// The encrypted hex form of a tree, in memory and in files: crypto/ does the
// work through this element's interface.
#include "crypto/encrypted_file.h"
#include "crypto/encrypted_form.h"
#include "element/element_object.h"

namespace qor {

int32_t CImplQorXMLObject::LoadEncryptedHex(const char* hex, const unsigned char* key,
                                            uint16_t keyLength) {
    return ::qor::LoadEncryptedHex(this, hex, key, keyLength);
}

char* CImplQorXMLObject::GetEncryptedHex(const unsigned char* key, uint16_t keyLength) {
    return ::qor::GetEncryptedHex(this, key, keyLength);
}

int32_t CImplQorXMLObject::LoadEncryptedFile(const QorChar* path, const unsigned char* key,
                                             uint16_t keyLength) {
    return ::qor::LoadEncryptedFile(this, path, key, keyLength);
}

int32_t CImplQorXMLObject::SaveEncryptedFile(const QorChar* path, const unsigned char* key,
                                             uint16_t keyLength) {
    return ::qor::SaveEncryptedFile(this, path, key, keyLength);
}

}  // namespace qor
