// Loading and serialising element trees (to be completed).
#include "element/element_object.h"

namespace qor {

int32_t CImplQorXMLObject::LoadXml(const QorChar*) { return 0; }
QorChar* CImplQorXMLObject::GetXml() { return nullptr; }
QorString CImplQorXMLObject::GetXmlString() { return QorString(); }
int32_t CImplQorXMLObject::IsEqual(IQorXMLObject* other) {
    if (other == nullptr) return 0;
    if (other == this) return 1;
    return other->GetXmlString() == GetXmlString() ? 1 : 0;
}

}  // namespace qor
