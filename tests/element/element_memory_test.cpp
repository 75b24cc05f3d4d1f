// SPDX-License-Identifier: MIT
// Child, name and attribute operations when memory runs out part way:
// allocation number n fails, once or from then on, for n = 0, 1, 2, ...
// until the call has done its work. Each call either leaves the element as
// it was or does all of its work; no entry is lost or doubled, and no
// exception reaches the host.
#include <gtest/gtest.h>

#include <QorXmlObj.h>

#include <cstdint>
#include <functional>
#include <string>

#include "common/qor_text.h"
#include "common/failing_allocation.h"
#include "element/host_probe.h"

namespace {

// Longer than a string's inline buffer, so that every copy of one is an
// allocation of its own.
const QorString NAME_A(40, QT('a'));
const QorString NAME_B(40, QT('b'));

// A parent "p" with host children (counted) and children of our own (which
// carry own="1" so that the text tells them from the host's).
struct Family {
    ProbeLog log;
    CProbeElement pa{&log, "pa", NAME_A};
    CProbeElement pb{&log, "pb", NAME_B};
    CProbeElement pc{&log, "pc", NAME_A};
    IQorXMLObject* parent = CreateQorXmlObjInstance();

    Family() {
        // Room for every event, so that the host's AddRef and Release never
        // allocate: those of a real host do not fail. Its GetNameString
        // copies a long name and may.
        log.events.reserve(256);
        parent->SetName(QT("p"));
    }
    ~Family() { parent->Release(); }
    Family(const Family&) = delete;
    Family& operator=(const Family&) = delete;

    void AddOwn(const QorString& name) {
        IQorXMLObject* child = CreateQorXmlObjInstance();
        child->SetName(name.c_str());
        child->SetAttribute(QT("own"), QT("1"));
        parent->AddChild(child);
        child->Release();
    }

    // The tree's text and every host child's count.
    QorString Snapshot() {
        QorString state = parent->GetXmlString();
        for (const CProbeElement* probe : {&pa, &pb, &pc}) {
            state += QT(' ');
            state += static_cast<QorChar>(QT('0') + probe->count);
        }
        return state;
    }
};

struct Row {
    std::function<void(Family&)> build;
    std::function<void(Family&)> change;
    const char* note;
};

TEST(ElementMemory, EachEditIsDoneWholeOrNotAtAll) {
    auto mixed = [](Family& f) {  // ownA, pb, pa, ownB
        f.AddOwn(NAME_A);
        f.parent->AddChild(&f.pb);
        f.parent->AddChild(&f.pa);
        f.AddOwn(NAME_B);
    };
    const Row rows[] = {
        {mixed, [](Family& f) { f.parent->RemoveChildrenByName(NAME_A.c_str()); },
         "RemoveChildrenByName"},
        {mixed, [](Family& f) { f.parent->SetChild(&f.pa); }, "SetChild of a present child"},
        {mixed, [](Family& f) { f.parent->SetChild(&f.pc); }, "SetChild of a new child"},
        {[](Family& f) {
             f.parent->AddChild(&f.pa);
             f.parent->AddChild(&f.pb);
             f.AddOwn(NAME_B);
             f.AddOwn(QT("c"));
         },
         [](Family& f) { f.parent->ReplaceChild(&f.pc); }, "ReplaceChild"},
        {mixed, [](Family& f) { f.parent->RemoveChild(&f.pa); }, "RemoveChild"},
        {mixed, [](Family& f) { f.parent->AddChild(&f.pc); }, "AddChild"},
        {mixed, [](Family& f) { f.parent->SetName(NAME_B.c_str()); }, "SetName"},
        {mixed, [](Family& f) { f.parent->SetAttribute(NAME_A.c_str(), NAME_B.c_str()); },
         "SetAttribute"},
        {mixed, [](Family& f) { f.parent->SetAttributeInt64(NAME_A.c_str(), INT64_MIN); },
         "SetAttributeInt64"},
        {[mixed](Family& f) {
             mixed(f);
             f.parent->SetAttribute(NAME_A.c_str(), QT("1"));
         },
         [](Family& f) { f.parent->RemoveAttribute(NAME_A.c_str()); }, "RemoveAttribute"},
    };
    for (const Row& row : rows) {
        QorString before;
        QorString after;
        {
            Family done;
            row.build(done);
            before = done.Snapshot();
            row.change(done);
            after = done.Snapshot();
        }
        ASSERT_NE(before, after) << row.note;
        for (bool persistent : {true, false}) {
            for (long n = 0;; ++n) {
                SCOPED_TRACE(std::string(row.note) + (persistent ? ", from" : ", only") +
                             " allocation " + std::to_string(n));
                Family f;
                row.build(f);
                {
                    CFailingAllocation failing(n, persistent);
                    row.change(f);
                }
                const QorString now = f.Snapshot();
                if (now == after) break;
                EXPECT_EQ(now, before);
                ASSERT_LT(n, 10000);
            }
        }
    }
}

TEST(ElementMemory, ReadsGiveTheTextOrNothing) {
    IQorXMLObject* e = CreateQorXmlObjInstance();
    e->SetName(NAME_A.c_str());
    e->SetAttribute(NAME_B.c_str(), NAME_A.c_str());
    e->SetAttribute(QT("n"), QT("-42"));
    for (bool persistent : {true, false}) {
        for (long n = 0;; ++n) {
            SCOPED_TRACE(std::string(persistent ? "from" : "only") + " allocation " +
                         std::to_string(n));
            QorString name;
            QorString value;
            QorChar* nameBlock;
            QorChar* valueBlock;
            int64_t number;
            {
                CFailingAllocation failing(n, persistent);
                name = e->GetNameString();
                value = e->GetAttributeString(NAME_B.c_str());
                nameBlock = e->GetName();
                valueBlock = e->GetAttribute(NAME_B.c_str());
                number = e->GetAttributeInt64(QT("n"));
            }
            // Failure shows as the empty string, a null block or 0, never as
            // another text.
            EXPECT_TRUE(name.empty() || name == NAME_A);
            EXPECT_TRUE(value.empty() || value == NAME_A);
            EXPECT_TRUE(nameBlock == nullptr || QorString(nameBlock) == NAME_A);
            EXPECT_TRUE(valueBlock == nullptr || QorString(valueBlock) == NAME_A);
            EXPECT_TRUE(number == 0 || number == -42);
            const bool whole = name == NAME_A && value == NAME_A && nameBlock != nullptr &&
                               valueBlock != nullptr && number == -42;
            QorXmlFreeString(nameBlock);
            QorXmlFreeString(valueBlock);
            if (whole) break;
            ASSERT_LT(n, 10000);
        }
    }
    e->Release();
}

}  // namespace
