// SPDX-License-Identifier: MIT
// Children found, added, removed, set and replaced by exact name.
#include <gtest/gtest.h>

#include <QorXmlObj.h>

#include "common/qor_text.h"
#include "element/host_probe.h"

namespace {

const QorString DECLARATION = QT("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
// The fixture's parent holding "b" and then an "a" (host children are
// written by their names), to show the order of the entries.
const QorString B_THEN_A = QT("<parent>\r\n<b/>\r\n<a/>\r\n</parent>\r\n");

class Children : public ::testing::Test {
protected:
    ProbeLog log;
    CProbeElement p{&log, "p", QT("a")};
    CProbeElement q{&log, "q", QT("a")};
    CProbeElement r{&log, "r", QT("a")};
    CProbeElement b{&log, "b", QT("b")};
    IQorXMLObject* parent = nullptr;

    void SetUp() override {
        parent = CreateQorXmlObjInstance();
        parent->SetName(QT("parent"));
    }
    void TearDown() override {
        if (parent != nullptr) parent->Release();
    }
};

TEST_F(Children, FindChildrenKeepsOrderAndAddsReferences) {
    parent->AddChild(&p);
    parent->AddChild(&b);
    parent->AddChild(&q);
    ChildVector* found = parent->FindChildren(QT("a"));
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->size(), 2u);
    EXPECT_EQ((*found)[0], &p);
    EXPECT_EQ((*found)[1], &q);
    EXPECT_EQ(p.count, 3);
    EXPECT_EQ(b.count, 2);
    parent->FreeChildVector(found);
    EXPECT_EQ(p.count, 2);

    EXPECT_EQ(parent->FindChild(QT("a")), nullptr);  // two of them
    EXPECT_EQ(parent->FindChild(QT("b")), &b);
    EXPECT_EQ(b.count, 2);  // the borrowed result carries no reference
    EXPECT_EQ(parent->GetSingleChild(), nullptr);
}

TEST_F(Children, NullAndEmptyNames) {
    CProbeElement unnamed(&log, "u", QT(""));
    parent->AddChild(&unnamed);
    ChildVector* none = parent->FindChildren(nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->empty());
    DestroyDataObjVector(none);
    ChildVector* empty = parent->FindChildren(QT(""));
    ASSERT_EQ(empty->size(), 1u);
    DestroyDataObjVector(empty);
    EXPECT_EQ(parent->FindChild(nullptr), nullptr);
    EXPECT_EQ(parent->GetSingleChild(), &unnamed);
    parent->RemoveChildrenByName(nullptr);
    EXPECT_EQ(unnamed.count, 2);
    parent->RemoveChild(nullptr);
    parent->RemoveChildrenByName(QT(""));
    EXPECT_EQ(unnamed.count, 1);
}

TEST_F(Children, NamesCompareExactly) {
    CProbeElement item(&log, "i", QT("Item"));
    parent->AddChild(&item);
    EXPECT_EQ(parent->FindChild(QT("item")), nullptr);
    EXPECT_EQ(parent->FindChild(QT("Item ")), nullptr);
    EXPECT_EQ(parent->FindChild(QT("Ite")), nullptr);
    EXPECT_EQ(parent->FindChild(QT("Item")), &item);
    parent->RemoveChildrenByName(QT("Item"));
}

TEST_F(Children, RemoveChildReleasesEveryOccurrence) {
    parent->AddChild(&p);
    parent->AddChild(&b);
    parent->AddChild(&p);
    EXPECT_EQ(p.count, 3);
    parent->RemoveChild(&p);
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ(parent->GetSingleChild(), &b);
    parent->RemoveChild(&q);  // not there: nothing happens
    EXPECT_EQ(parent->GetSingleChild(), &b);
}

TEST_F(Children, SetChildKeepsThePresentEntryAndDropsNamesakes) {
    parent->AddChild(&p);
    parent->AddChild(&b);
    parent->AddChild(&q);
    log.events.clear();
    EXPECT_EQ(parent->SetChild(&q), 1);
    EXPECT_EQ(log.events, std::vector<std::string>{"release p"});
    EXPECT_EQ(q.count, 2);  // no reference added for the entry it already had
    // "b" and q keep their order.
    EXPECT_EQ(parent->GetXmlString(), DECLARATION + B_THEN_A);
    ChildVector* a = parent->FindChildren(QT("a"));
    ASSERT_EQ(a->size(), 1u);
    EXPECT_EQ((*a)[0], &q);
    DestroyDataObjVector(a);

    // A new element of the same name replaces all namesakes and is appended.
    parent->AddChild(&p);
    log.events.clear();
    EXPECT_EQ(parent->SetChild(&r), 1);
    EXPECT_EQ(log.events, (std::vector<std::string>{"release q", "release p", "addref r"}));
    EXPECT_EQ(parent->SetChild(nullptr), 0);
    parent->RemoveChild(&r);
    EXPECT_EQ(parent->GetSingleChild(), &b);
}

TEST_F(Children, ReplaceChildAppendsInPlaceOfTheSingleNamesake) {
    parent->AddChild(&p);
    parent->AddChild(&b);
    EXPECT_EQ(parent->ReplaceChild(&q), 1);
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ(q.count, 2);
    EXPECT_EQ(parent->GetXmlString(), DECLARATION + B_THEN_A);
    // "b" now stands first, q after it.
    parent->RemoveChild(&q);
    EXPECT_EQ(parent->GetSingleChild(), &b);
    parent->AddChild(&q);
    EXPECT_EQ(parent->ReplaceChild(&q), 1);  // itself: nothing changes
    EXPECT_EQ(q.count, 2);
    EXPECT_EQ(parent->ReplaceChild(nullptr), 0);
}

TEST_F(Children, ReplaceChildRefusesWithoutASingleNamesake) {
    parent->AddChild(&p);
    parent->AddChild(&p);
    EXPECT_EQ(parent->ReplaceChild(&q), 0);  // "a" stands twice
    EXPECT_EQ(parent->ReplaceChild(&b), 0);  // no "b" at all
    EXPECT_EQ(p.count, 3);
    EXPECT_EQ(q.count, 1);
}

// A host's GetNameString that runs out of memory, met part way through a
// walk: the operation changes nothing, and no entry is lost or doubled.
TEST_F(Children, LeavesTheListWholeWhenANameCannotBeRead) {
    CProbeElement failing(&log, "f", QT("a"));
    parent->AddChild(&p);
    parent->AddChild(&b);
    parent->AddChild(&q);
    parent->AddChild(&failing);
    failing.nameFails = true;
    parent->RemoveChildrenByName(QT("a"));
    EXPECT_EQ(parent->SetChild(&r), 0);
    EXPECT_EQ(parent->ReplaceChild(&r), 0);
    EXPECT_EQ(parent->FindChildren(QT("a")), nullptr);
    EXPECT_EQ(p.count, 2);
    EXPECT_EQ(b.count, 2);
    EXPECT_EQ(q.count, 2);
    EXPECT_EQ(failing.count, 2);
    EXPECT_EQ(r.count, 1);

    failing.nameFails = false;
    parent->RemoveChildrenByName(QT("a"));
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ(q.count, 1);
    EXPECT_EQ(failing.count, 1);
    EXPECT_EQ(parent->GetSingleChild(), &b);
}

TEST_F(Children, AddChildReturnsTheChildBorrowed) {
    IQorXMLObject* child = CreateQorXmlObjInstance();
    EXPECT_EQ(parent->AddChild(child), child);
    child->Release();
    EXPECT_EQ(parent->GetSingleChild(), child);
}

}  // namespace
