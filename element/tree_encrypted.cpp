// The encrypted hex form of a tree (to be completed).
#include "element/element_object.h"

namespace qor {

int32_t CImplQorXMLObject::LoadEncryptedHex(const char*, const unsigned char*, uint16_t) { return 0; }
char* CImplQorXMLObject::GetEncryptedHex(const unsigned char*, uint16_t) { return nullptr; }
int32_t CImplQorXMLObject::LoadEncryptedFile(const QorChar*, const unsigned char*, uint16_t) { return 0; }
int32_t CImplQorXMLObject::SaveEncryptedFile(const QorChar*, const unsigned char*, uint16_t) { return 0; }

}  // namespace qor
