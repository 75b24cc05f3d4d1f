// SPDX-License-Identifier: MIT
// A host-side element that records every reference taken and dropped, so the
// library's reference handling can be observed from outside.
#pragma once

#include <QorXmlObj.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

struct ProbeLog {
    std::vector<std::string> events;
};

class CProbeElement final : public IQorXMLObject {
public:
    CProbeElement(ProbeLog* log, std::string tag, QorString elementName)
        : eventLog(log), probeTag(std::move(tag)), name(std::move(elementName)) {}

    int count = 1;
    std::vector<IQorXMLObject*> ownChildren;  // released when the probe "dies"
    std::function<void()> onRelease;           // host code run inside each Release
    bool nameFails = false;                    // GetNameString runs out of memory

    void AddRef() override {
        ++count;
        eventLog->events.push_back("addref " + probeTag);
    }
    void Release() override {
        --count;
        eventLog->events.push_back("release " + probeTag);
        if (count == 0) {
            for (IQorXMLObject* c : ownChildren) c->Release();
            ownChildren.clear();
        }
        if (onRelease) onRelease();
    }
    QorString GetNameString() override {
        if (nameFails) throw std::bad_alloc();
        return name;
    }

    QorChar* GetName() override { return nullptr; }
    void SetName(const QorChar* n) override { name = n; }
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

    virtual ~CProbeElement() = default;

private:
    ProbeLog* eventLog;
    std::string probeTag;
    QorString name;
};
