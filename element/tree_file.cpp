// Element trees as files (to be completed).
#include "element/element_object.h"

namespace qor {

int32_t CImplQorXMLObject::LoadFile(const QorChar*) { return 0; }
int32_t CImplQorXMLObject::SaveFile(const QorChar*) { return 0; }

}  // namespace qor
