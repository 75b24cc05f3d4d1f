// SPDX-License-Identifier: MIT
// A host-side element that records every reference taken and dropped, so the
// library's reference handling can be observed from outside.
#pragma once

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "common/host_element.h"

struct ProbeLog {
    std::vector<std::string> events;
};

class CProbeElement final : public CHostElement {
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

    void SetName(const QorChar* n) override { name = n; }

    virtual ~CProbeElement() = default;

private:
    ProbeLog* eventLog;
    std::string probeTag;
    QorString name;
};
