// SPDX-License-Identifier: MIT
// A large loaded tree that ends whole is given back on a worker thread:
// Release returns at once, and soon after every block of the tree has been
// freed, also in a loop of many such trees, and in a forked child, which
// has no worker and frees at once. The blocks are counted through the
// program's operator new (on Windows the library's own allocations do not
// reach it, and everything is freed at once anyway).
#include <gtest/gtest.h>

#include <QorXmlObj.h>

#include <chrono>
#include <string>
#include <thread>

#include "common/element_holder.h"
#include "common/failing_allocation.h"
#include "common/qor_text.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace qor {
namespace {

// About 3 MB of text: a tree of several MiB of blocks, past the size that
// is handed to the worker.
const QorString& LargeText() {
    static const QorString text = [] {
        QorString built = QT("<root>");
        for (int i = 0; i < 40000; ++i) {
            built += QT("<item id=\"") + QorString(QT("0123456789")) +
                     QT("\" name=\"a value of some length\" kind='k'><leaf at=\"1\"/></item>");
        }
        return built + QT("</root>");
    }();
    return text;
}

// Waits (at most ten seconds) until the live blocks fall back to `count`;
// the count then.
long WaitForLiveBlocks(long count) {
    const auto start = std::chrono::steady_clock::now();
    while (LiveAllocations() > count && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return LiveAllocations();
}

IQorXMLObject* LoadLarge() {
    IQorXMLObject* tree = CreateQorXmlObjInstance();
    EXPECT_EQ(tree->LoadXml(LargeText().c_str()), 1);
    return tree;
}

TEST(ReleasedTree, EveryBlockIsFreedSoonAfter) {
    LargeText();
    const long before = LiveAllocations();
    IQorXMLObject* tree = LoadLarge();
    const long loaded = LiveAllocations();
    tree->Release();
    EXPECT_EQ(WaitForLiveBlocks(before), before) << loaded - before << " blocks in the tree";
}

TEST(ReleasedTree, ManyInARowStayBoundedAndAreAllFreed) {
    LargeText();
    const long before = LiveAllocations();
    long most = 0;
    for (int i = 0; i < 40; ++i) {
        IQorXMLObject* tree = LoadLarge();
        tree->Release();
        most = std::max(most, LiveAllocations() - before);
    }
    // Far fewer than forty trees' blocks wait at any time.
    IQorXMLObject* one = LoadLarge();
    const long perTree = LiveAllocations() - before;
    one->Release();
    EXPECT_LT(most, 20 * perTree);
    EXPECT_EQ(WaitForLiveBlocks(before), before);
}

TEST(ReleasedTree, AnEditedTreeStillEndsElementByElement) {
    // An edit keeps the tree from ending whole; its elements go one by one,
    // at once, as before.
    LargeText();
    const long before = LiveAllocations();
    IQorXMLObject* tree = LoadLarge();
    tree->SetAttribute(QT("edited"), QT("1"));
    tree->Release();
    EXPECT_EQ(LiveAllocations(), before);
}

#if !defined(_WIN32)
TEST(ReleasedTree, ForkedChildLoadsAndReleasesALargeTree) {
    // The parent's worker is busy with a tree when the process forks; the
    // child, which has no worker, loads and releases trees of its own and
    // frees them before Release returns.
    IQorXMLObject* parentTree = LoadLarge();
    parentTree->Release();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20);  // a deadlock ends the child, and the test fails
        bool ok = true;
        for (int i = 0; i < 3; ++i) {
            const long before = LiveAllocations();
            IQorXMLObject* tree = CreateQorXmlObjInstance();
            ok = ok && tree->LoadXml(LargeText().c_str()) == 1;
            tree->Release();
            // Fewer still when the parent's tree was waiting at the fork.
            ok = ok && LiveAllocations() <= before;
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}
#endif

}  // namespace
}  // namespace qor
