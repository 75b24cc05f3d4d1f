// SPDX-License-Identifier: MIT
// Built without type information (see tests/CMakeLists.txt): the library
// must tell its own elements from this one without reading any.
#include "element/host_without_rtti.h"

namespace {

class CBareHostElement final : public IQorXMLObject {
public:
    explicit CBareHostElement(const QorChar* name) : elementName(name) {}

    void AddRef() override { ++count; }
    void Release() override {
        if (--count == 0) delete this;
    }
    QorString GetNameString() override { return elementName; }

    QorChar* GetName() override { return nullptr; }
    void SetName(const QorChar* n) override { elementName = n; }
    ChildVector* FindChildren(const QorChar*) override { return nullptr; }
    void FreeChildVector(ChildVector*) override {}
    IQorXMLObject* AddChild(IQorXMLObject* c) override { return c; }
    void RemoveChild(IQorXMLObject*) override {}
    void RemoveChildrenByName(const QorChar*) override {}
    IQorXMLObject* FindChild(const QorChar*) override { return nullptr; }
    IQorXMLObject* GetSingleChild() override { return nullptr; }
    int32_t SetChild(IQorXMLObject*) override { return 0; }
    int32_t ReplaceChild(IQorXMLObject*) override { return 0; }
    QorChar* GetAttribute(const QorChar*) override { return nullptr; }
    void SetAttribute(const QorChar*, const QorChar*) override {}
    int32_t GetAttributeInt(const QorChar*) override { return 0; }
    void SetAttributeInt(const QorChar*, int32_t) override {}
    int64_t GetAttributeInt64(const QorChar*) override { return 0; }
    void SetAttributeInt64(const QorChar*, int64_t) override {}
    void RemoveAttribute(const QorChar*) override {}
    int32_t LoadXml(const QorChar*) override { return 0; }
    QorChar* GetXml() override { return nullptr; }
    int32_t LoadFile(const QorChar*) override { return 0; }
    int32_t SaveFile(const QorChar*) override { return 0; }
    int32_t IsEqual(IQorXMLObject*) override { return 0; }
    int32_t LoadEncryptedHex(const char*, const unsigned char*, uint16_t) override { return 0; }
    char* GetEncryptedHex(const unsigned char*, uint16_t) override { return nullptr; }
    int32_t LoadEncryptedFile(const QorChar*, const unsigned char*, uint16_t) override { return 0; }
    int32_t SaveEncryptedFile(const QorChar*, const unsigned char*, uint16_t) override { return 0; }
    QorString GetAttributeString(const QorChar*) override { return QorString(); }
    QorString GetXmlString() override { return QorString(); }

private:
    ~CBareHostElement() = default;
    int count = 1;
    QorString elementName;
};

}  // namespace

IQorXMLObject* NewHostElementWithoutTypeInformation(const QorChar* name) {
    return new CBareHostElement(name);
}
