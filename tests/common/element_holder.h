// SPDX-License-Identifier: MIT
// One reference to an element, released at the end of the scope.
#pragma once

#include "QorXmlObj.h"

namespace qor {

template <typename Element = IQorXMLObject>
class CElementHolder {
public:
    // Takes over one reference to element (null holds nothing).
    explicit CElementHolder(Element* element) : held(element) {}
    ~CElementHolder() { Release(); }
    CElementHolder(const CElementHolder&) = delete;
    CElementHolder& operator=(const CElementHolder&) = delete;

    Element* operator->() const { return held; }
    Element& operator*() const { return *held; }
    Element* get() const { return held; }

    // Drops the reference now; the holder then holds nothing.
    void Release() {
        if (held != nullptr) held->Release();
        held = nullptr;
    }

private:
    Element* held;
};

// A new element of the library, held; named when a name is given.
class CNewElement : public CElementHolder<IQorXMLObject> {
public:
    CNewElement() : CElementHolder(CreateQorXmlObjInstance()) {}
    explicit CNewElement(const QorChar* name) : CNewElement() { get()->SetName(name); }
};

}  // namespace qor
