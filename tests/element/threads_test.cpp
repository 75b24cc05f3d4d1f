// SPDX-License-Identifier: MIT
// References taken and dropped on several threads at once. Built with
// ThreadSanitizer these tests fail on any data race in the reference
// counting or in the destruction it triggers; built plainly they check that
// counts and trees come out exactly right.
#include <gtest/gtest.h>

#include <QorXmlObj.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "common/qor_text.h"
#include "element/host_probe.h"

namespace {

constexpr int THREAD_COUNT = 8;

IQorXMLObject* NewElement(const QorChar* name) {
    IQorXMLObject* e = CreateQorXmlObjInstance();
    e->SetName(name);
    return e;
}

// Runs body(t) on THREAD_COUNT threads that start together, so that their
// work overlaps instead of running one after the other.
template <typename Body>
void RunTogether(Body body) {
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREAD_COUNT; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < THREAD_COUNT) std::this_thread::yield();
            body(t);
        });
    }
    for (std::thread& thread : threads) thread.join();
}

// root "r" -> children "a", "b", "a", each with one child "leaf"; the last
// "a" also holds a host probe that shows when the tree lets go of it.
IQorXMLObject* BuildSharedTree(CProbeElement* probe) {
    IQorXMLObject* root = NewElement(QT("r"));
    const QorChar* names[] = {QT("a"), QT("b"), QT("a")};
    for (const QorChar* name : names) {
        IQorXMLObject* child = NewElement(name);
        child->SetAttribute(QT("k"), name);
        IQorXMLObject* leaf = NewElement(QT("leaf"));
        child->AddChild(leaf);
        leaf->Release();
        root->AddChild(child);
        child->Release();
    }
    if (probe != nullptr) {
        ChildVector* as = root->FindChildren(QT("a"));
        as->back()->AddChild(probe);
        DestroyDataObjVector(as);
    }
    return root;
}

TEST(ElementThreads, CountsStayExactUnderConcurrentAddRefAndRelease) {
    ProbeLog log;
    CProbeElement probe(&log, "p", QT("p"));
    IQorXMLObject* root = BuildSharedTree(&probe);
    IQorXMLObject* child = root->FindChild(QT("b"));
    ASSERT_NE(child, nullptr);

    RunTogether([&](int t) {
        IQorXMLObject* target = (t % 2 == 0) ? root : child;
        for (int i = 0; i < 2000; ++i) {
            // Several references at once, so the count climbs and falls
            // across the threads rather than toggling by one.
            target->AddRef();
            target->AddRef();
            target->AddRef();
            target->Release();
            target->Release();
            target->Release();
        }
    });

    // Had any increment been lost, the tree would already be gone; had any
    // decrement been lost, the last Release below would not end it.
    EXPECT_EQ(root->GetNameString(), QT("r"));
    EXPECT_EQ(child->GetNameString(), QT("b"));
    EXPECT_EQ(probe.count, 2);
    root->Release();
    EXPECT_EQ(probe.count, 1);
}

TEST(ElementThreads, ChildVectorsOfASharedParentReleaseExactly) {
    ProbeLog log;
    CProbeElement probe(&log, "p", QT("p"));
    IQorXMLObject* root = BuildSharedTree(&probe);

    std::atomic<int> wrongResults{0};
    RunTogether([&](int t) {
        for (int i = 0; i < 300; ++i) {
            ChildVector* as = root->FindChildren(QT("a"));
            ChildVector* none = root->FindChildren(QT("zz"));
            if (as->size() != 2 || !none->empty()) wrongResults.fetch_add(1);
            for (IQorXMLObject* e : *as) {
                if (e->GetAttributeString(QT("k")) != QT("a")) wrongResults.fetch_add(1);
            }
            if (root->FindChild(QT("b")) == nullptr) wrongResults.fetch_add(1);
            // Both ways of handing a vector back, on every thread.
            if ((i + t) % 2 == 0) {
                root->FreeChildVector(as);
                DestroyDataObjVector(none);
            } else {
                DestroyDataObjVector(as);
                root->FreeChildVector(none);
            }
        }
    });

    EXPECT_EQ(wrongResults.load(), 0);
    EXPECT_EQ(probe.count, 2);
    root->Release();
    EXPECT_EQ(probe.count, 1);
    EXPECT_EQ(log.events, (std::vector<std::string>{"addref p", "release p"}));
}

// Every thread holds a reference to the root and a vector of its children;
// whichever thread drops the last of them ends that part of the tree. The
// probe shows that the tree was destroyed exactly once.
TEST(ElementThreads, LastReleaseOnAnyThreadDestroysTheTree) {
    constexpr int ROUNDS = 60;
    std::mt19937 random(12345);
    for (int round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE(round);
        ProbeLog log;
        CProbeElement probe(&log, "p", QT("p"));
        IQorXMLObject* root = BuildSharedTree(&probe);
        std::vector<ChildVector*> vectors;
        std::vector<int> delays;
        for (int t = 0; t < THREAD_COUNT; ++t) {
            root->AddRef();
            vectors.push_back(root->FindChildren(t % 2 == 0 ? QT("a") : QT("b")));
            delays.push_back(static_cast<int>(random() % 50));
        }
        root->Release();  // the threads' references are all that is left

        RunTogether([&](int t) {
            for (int spin = 0; spin < delays[t]; ++spin) std::this_thread::yield();
            bool rootFirst = (t + round) % 2 == 0;
            if (rootFirst) root->Release();
            for (IQorXMLObject* e : *vectors[t]) (void)e->GetNameString();
            DestroyDataObjVector(vectors[t]);
            if (!rootFirst) root->Release();
        });

        EXPECT_EQ(probe.count, 1);
        EXPECT_EQ(log.events, (std::vector<std::string>{"addref p", "release p"}));
    }
}

}  // namespace
