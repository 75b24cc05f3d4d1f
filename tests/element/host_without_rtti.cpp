// SPDX-License-Identifier: MIT
// Built without type information (see tests/CMakeLists.txt): the library
// must tell its own elements from this one without reading any.
#include "element/host_without_rtti.h"

#include "common/host_element.h"

namespace {

class CBareHostElement final : public CHostElement {
public:
    explicit CBareHostElement(const QorChar* name) : elementName(name) {}

    void AddRef() override { ++count; }
    void Release() override {
        if (--count == 0) delete this;
    }
    QorString GetNameString() override { return elementName; }

    void SetName(const QorChar* n) override { elementName = n; }

private:
    ~CBareHostElement() = default;
    int count = 1;
    QorString elementName;
};

}  // namespace

IQorXMLObject* NewHostElementWithoutTypeInformation(const QorChar* name) {
    return new CBareHostElement(name);
}
