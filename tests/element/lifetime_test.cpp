// SPDX-License-Identifier: MIT
// Reference counts and the destruction of trees, observed from the host side.
#include <gtest/gtest.h>

#include <QorXmlObj.h>

#include <functional>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

#include "common/qor_text.h"
#include "element/host_probe.h"

namespace {

IQorXMLObject* NewElement(const QorChar* name) {
    IQorXMLObject* e = CreateQorXmlObjInstance();
    e->SetName(name);
    return e;
}

TEST(ElementLifetime, NewElementIsEmpty) {
    IQorXMLObject* e = CreateQorXmlObjInstance();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->GetNameString(), QT(""));
    EXPECT_EQ(e->GetSingleChild(), nullptr);
    ChildVector* all = e->FindChildren(QT(""));
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(all->empty());
    DestroyDataObjVector(all);
    QorChar* name = e->GetName();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name[0], 0);
    QorXmlFreeString(name);
    e->Release();
}

TEST(ElementLifetime, ParentHoldsOneReferencePerEntry) {
    ProbeLog log;
    CProbeElement probe(&log, "x", QT("x"));
    IQorXMLObject* parent = NewElement(QT("p"));
    parent->AddChild(&probe);
    parent->AddChild(&probe);
    EXPECT_EQ(probe.count, 3);
    parent->AddRef();
    parent->AddRef();
    parent->Release();
    parent->Release();
    EXPECT_EQ(probe.count, 3);  // the parent still lives
    parent->Release();          // the third release ends it
    EXPECT_EQ(probe.count, 1);
    EXPECT_EQ(log.events, (std::vector<std::string>{"addref x", "addref x", "release x", "release x"}));
}

TEST(ElementLifetime, DestroysChildrenFirstToLastDepthFirst) {
    ProbeLog log;
    CProbeElement a(&log, "a", QT("a")), a1(&log, "a1", QT("a1")), b(&log, "b", QT("b")),
        c(&log, "c", QT("c")), c1(&log, "c1", QT("c1"));
    // root -> [a -> [a1 (probe)], b, c -> [inner -> [c1]]]: library elements
    // in between so that the library's own release order shows.
    IQorXMLObject* root = NewElement(QT("root"));
    IQorXMLObject* la = NewElement(QT("la"));
    la->AddChild(&a1);
    root->AddChild(&a);
    root->AddChild(la);
    la->Release();
    root->AddChild(&b);
    IQorXMLObject* lc = NewElement(QT("lc"));
    IQorXMLObject* inner = NewElement(QT("inner"));
    inner->AddChild(&c1);
    lc->AddChild(inner);
    inner->Release();
    lc->AddChild(&c);
    root->AddChild(lc);
    lc->Release();
    log.events.clear();
    root->Release();
    EXPECT_EQ(log.events, (std::vector<std::string>{"release a", "release a1", "release b",
                                                     "release c1", "release c"}));
}

// A host's child whose Release, run while its parent is destroyed, loads
// another element: that load is complete when it returns, and stays so once
// the destruction around it has ended.
TEST(ElementLifetime, LoadInsideADestructionIsComplete) {
    ProbeLog log;
    CProbeElement probe(&log, "p", QT("p"));
    IQorXMLObject* target = NewElement(QT("old"));
    IQorXMLObject* oldChild = NewElement(QT("gone"));
    target->AddChild(oldChild);
    oldChild->Release();
    IQorXMLObject* root = NewElement(QT("root"));
    root->AddChild(&probe);
    IQorXMLObject* child = NewElement(QT("after"));
    root->AddChild(child);
    child->Release();

    int32_t loaded = -1;
    QorString nameInside;
    probe.onRelease = [&] {
        loaded = target->LoadXml(QT("<new a=\"1\"><x/></new>"));
        nameInside = target->GetNameString();
    };
    root->Release();
    probe.onRelease = nullptr;

    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(nameInside, QT("new"));
    EXPECT_EQ(target->GetNameString(), QT("new"));
    EXPECT_EQ(target->GetAttributeString(QT("a")), QT("1"));
    EXPECT_NE(target->FindChild(QT("x")), nullptr);
    EXPECT_EQ(target->FindChild(QT("gone")), nullptr);
    target->Release();
}

TEST(ElementLifetime, ChildKeptByHostSurvivesParent) {
    IQorXMLObject* parent = NewElement(QT("p"));
    IQorXMLObject* child = NewElement(QT("c"));
    IQorXMLObject* grandchild = NewElement(QT("g"));
    child->AddChild(grandchild);
    grandchild->Release();
    parent->AddChild(child);
    parent->Release();  // child still has our reference
    EXPECT_EQ(child->GetNameString(), QT("c"));
    ASSERT_NE(child->GetSingleChild(), nullptr);
    EXPECT_EQ(child->GetSingleChild()->GetNameString(), QT("g"));
    child->Release();
}

TEST(ElementLifetime, FreeingAVectorRestoresCountsInOrder) {
    ProbeLog log;
    CProbeElement a(&log, "a", QT("n")), b(&log, "b", QT("n")), c(&log, "c", QT("n"));
    IQorXMLObject* parent = NewElement(QT("p"));
    parent->AddChild(&a);
    parent->AddChild(&b);
    parent->AddChild(&c);
    log.events.clear();
    ChildVector* found = parent->FindChildren(QT("n"));
    ASSERT_EQ(found->size(), 3u);
    EXPECT_EQ(a.count, 3);
    DestroyDataObjVector(found);
    EXPECT_EQ(log.events, (std::vector<std::string>{"addref a", "addref b", "addref c",
                                                     "release a", "release b", "release c"}));
    EXPECT_EQ(a.count, 2);
    parent->FreeChildVector(nullptr);
    DestroyDataObjVector(nullptr);
    parent->Release();
}

IQorXMLObject* NewChain(int levels, IQorXMLObject** tip) {
    IQorXMLObject* root = NewElement(QT("r"));
    *tip = root;
    for (int i = 0; i < levels; ++i) {
        IQorXMLObject* next = NewElement(QT("n"));
        (*tip)->AddChild(next);
        next->Release();
        *tip = next;
    }
    return root;
}

// Runs job on a thread with a 256 KiB stack; true when it came back.
bool RunOnSmallStack(std::function<void()> job) {
    struct Call {
        std::function<void()>* job;
        bool done;
    } call{&job, false};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    int made = pthread_create(
        &thread, &attr,
        [](void* p) -> void* {
            auto* c = static_cast<Call*>(p);
            (*c->job)();
            c->done = true;
            return nullptr;
        },
        &call);
    pthread_attr_destroy(&attr);
    if (made != 0) return false;
    pthread_join(thread, nullptr);
    return call.done;
}

// A chain deeper than any stack, released on a thread with a small stack.
TEST(ElementLifetime, ReleasesAMillionLevelChainOnASmallStack) {
    IQorXMLObject* tip = nullptr;
    IQorXMLObject* root = NewChain(1000000, &tip);
    EXPECT_TRUE(RunOnSmallStack([root] { root->Release(); }));
}

// The same chain dropped by a host's child while the tree above it is
// destroyed: the nested destruction costs no stack per level either.
TEST(ElementLifetime, ReleasesAMillionLevelChainInsideAHostsReleaseOnASmallStack) {
    ProbeLog log;
    CProbeElement host(&log, "h", QT("h"));
    CProbeElement last(&log, "k", QT("k"));
    IQorXMLObject* tip = nullptr;
    IQorXMLObject* chain = NewChain(1000000, &tip);
    tip->AddChild(&last);
    bool fired = false;
    host.onRelease = [&] {
        if (fired) return;
        fired = true;
        chain->Release();
        log.events.push_back("chain released");
    };
    IQorXMLObject* root = NewElement(QT("root"));
    root->AddChild(&host);
    EXPECT_TRUE(RunOnSmallStack([root] { root->Release(); }));
    EXPECT_EQ(log.events, (std::vector<std::string>{"addref k", "addref h", "release h",
                                                     "release k", "chain released"}));
}

// Host code run inside a host child's Release, while one of our trees is
// being destroyed, that makes one of our elements die: that element and
// everything below it are gone when the call returns, just as outside any
// destruction.
TEST(ElementLifetime, DestructionInsideAHostsReleaseEndsBeforeTheCallReturns) {
    struct Case {
        const char* what;
        // Drops `doomed`, the one reference the caller gives it, from inside
        // another element's destruction; `holder` already holds it as
        // child "x".
        std::function<void(IQorXMLObject* holder, IQorXMLObject* doomed)> drop;
    };
    const Case cases[] = {
        {"Release",
         [](IQorXMLObject* holder, IQorXMLObject* doomed) {
             holder->RemoveChild(doomed);
             doomed->Release();
         }},
        {"RemoveChild",
         [](IQorXMLObject* holder, IQorXMLObject* doomed) {
             doomed->Release();
             holder->RemoveChild(doomed);
         }},
        {"SetChild",
         [](IQorXMLObject* holder, IQorXMLObject* doomed) {
             doomed->Release();
             IQorXMLObject* other = NewElement(QT("x"));
             EXPECT_EQ(holder->SetChild(other), 1);
             other->Release();
         }},
        {"ReplaceChild",
         [](IQorXMLObject* holder, IQorXMLObject* doomed) {
             doomed->Release();
             IQorXMLObject* other = NewElement(QT("x"));
             EXPECT_EQ(holder->ReplaceChild(other), 1);
             other->Release();
         }},
        {"RemoveChildrenByName",
         [](IQorXMLObject* holder, IQorXMLObject* doomed) {
             doomed->Release();
             holder->RemoveChildrenByName(QT("x"));
         }},
        {"LoadXml",
         [](IQorXMLObject* holder, IQorXMLObject* doomed) {
             doomed->Release();
             EXPECT_EQ(holder->LoadXml(QT("<y/>")), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeLog log;
        CProbeElement host(&log, "h", QT("h"));
        CProbeElement k1(&log, "k1", QT("k1")), k2(&log, "k2", QT("k2"));
        // doomed -> [a -> [k1], k2], held by the caller and by holder.
        IQorXMLObject* holder = NewElement(QT("holder"));
        IQorXMLObject* doomed = NewElement(QT("x"));
        IQorXMLObject* a = NewElement(QT("a"));
        a->AddChild(&k1);
        doomed->AddChild(a);
        a->Release();
        doomed->AddChild(&k2);
        holder->AddChild(doomed);
        bool fired = false;
        host.onRelease = [&] {
            if (fired) return;
            fired = true;
            c.drop(holder, doomed);
            log.events.push_back("returned");
        };
        IQorXMLObject* root = NewElement(QT("root"));
        root->AddChild(&host);
        log.events.clear();
        root->Release();
        EXPECT_EQ(log.events, (std::vector<std::string>{"release h", "release k1", "release k2",
                                                         "returned"}));
        holder->Release();
    }
}

TEST(ElementLifetime, AllocStringSizes) {
    QorChar* block = QorXmlAllocString(5);
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(block[i], 0);
    QorXmlFreeString(block);
    EXPECT_EQ(QorXmlAllocString(0x80000000u), nullptr);
    EXPECT_EQ(QorXmlAllocString(0xFFFFFFFFu), nullptr);
    QorXmlFreeString(nullptr);
}

}  // namespace
