// SPDX-License-Identifier: MIT
// The library's four exported functions.
#include <cstdlib>
#include <new>

#include "QorXmlObj.h"
#include "element/element_object.h"

extern "C" {

QORXMLOBJ_API IQorXMLObject* CreateQorXmlObjInstance() {
    return new (std::nothrow) qor::CImplQorXMLObject();
}

QORXMLOBJ_API void DestroyDataObjVector(ChildVector* vector) {
    qor::DestroyChildVector(vector);
}

QORXMLOBJ_API QorChar* QorXmlAllocString(uint32_t count) {
    // 2 * count must fit 32 bits; a wrapped size would hand out a block
    // smaller than the caller asked for.
    if (count >= 0x80000000u) return nullptr;
    return static_cast<QorChar*>(std::calloc(count == 0 ? 1 : count, sizeof(QorChar)));
}

QORXMLOBJ_API void QorXmlFreeString(void* block) {
    std::free(block);
}

}
