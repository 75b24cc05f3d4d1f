// SPDX-License-Identifier: MIT
// The base of the tests' own host elements: each writes its reference
// counting and what it stands in for, and every other operation does
// nothing and gives 0, null or an empty text.
#pragma once

#include <QorXmlObj.h>

// Supplies inert bodies for the element interface, so that a derived test class overrides just the
// operations its test depends on. There is no state here: nothing passed in is stored, and no call
// affects what a later one returns. A result of 0 or null therefore says nothing about the
// arguments.
class CHostElement : public IQorXMLObject {
public:
    QorString GetNameString() override { return QorString(); }
    QorChar* GetName() override { return nullptr; }
    void SetName(const QorChar*) override {}
    ChildVector* FindChildren(const QorChar*) override { return nullptr; }
    void FreeChildVector(ChildVector*) override {}
    // The one result that is not empty: the caller gets its own pointer back, with no link made
    // and no reference taken or released here.
    IQorXMLObject* AddChild(IQorXMLObject* child) override { return child; }
    void RemoveChild(IQorXMLObject*) override {}
    void RemoveChildrenByName(const QorChar*) override {}
    IQorXMLObject* FindChild(const QorChar*) override { return nullptr; }
    IQorXMLObject* GetSingleChild() override { return nullptr; }
    int32_t SetChild(IQorXMLObject*) override { return 0; }
    int32_t ReplaceChild(IQorXMLObject*) override { return 0; }
    QorChar* GetAttribute(const QorChar*) override { return nullptr; }
    void SetAttribute(const QorChar*, const QorChar*) override {}
    int32_t GetAttributeInt(const QorChar*) override { return 0; }
    // The value is dropped: after setting 5, GetAttributeInt still gives 0 unless a derived class
    // overrides both.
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

protected:
    // Protected, so outside code cannot delete an element through a CHostElement pointer; the
    // derived class decides how its objects end, in step with its own reference counting.
    ~CHostElement() = default;
};
