// SPDX-License-Identifier: MIT
// A large loaded tree that ends whole is given back on a worker thread:
// Release returns at once, and soon after every block of the tree has been
// freed, also after many such trees in a row, and in a forked child, which
// has no worker and frees at once; unloading the library waits for its
// worker. The blocks are counted through the program's operator new. Not
// on Windows: the library's own allocations do not reach it there, and a
// release frees everything before it returns.
#include <gtest/gtest.h>

#include <QorXmlObj.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "common/element_holder.h"
#include "common/failing_allocation.h"
#include "common/qor_text.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#endif

#if !defined(_WIN32)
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

TEST(ReleasedTree, ManyInARowAreAllFreed) {
    // Releases as fast as the loads allow; whatever the worker has not
    // freed yet when the next one comes waits or is freed at once (the
    // bound itself is held in the platform's tests).
    LargeText();
    const long before = LiveAllocations();
    for (int i = 0; i < 20; ++i) LoadLarge()->Release();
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

TEST(ReleasedTree, ForkedChildLoadsAndReleasesALargeTree) {
    // The parent's worker is busy with a tree when the process forks; the
    // child, which has no worker, loads and releases trees of its own and
    // frees them before Release returns.
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer's allocator is not made ready for fork: a child
    // forked while another thread is inside free() can wait forever on the
    // allocator's lock that thread held. The C library's allocator is.
    GTEST_SKIP() << "the sanitizer's allocator cannot fork while another thread frees";
#endif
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

TEST(ReleasedTree, UnloadingTheLibraryWaitsForItsWorker) {
    // A second copy of the library, loaded and unloaded on its own: no
    // thread of it may run once it is gone.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&CreateQorXmlObjInstance), &info), 0);
    const std::string copy = std::string(QOR_BINARY_DIR) + "/released-tree-copy-" + std::to_string(getpid()) + ".so";
    {
        std::ifstream from(info.dli_fname, std::ios::binary);
        std::ofstream to(copy, std::ios::binary);
        to << from.rdbuf();
        ASSERT_TRUE(to.good());
    }
    for (int round = 0; round < 3; ++round) {
        void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto create = reinterpret_cast<IQorXMLObject* (*)()>(dlsym(library, "CreateQorXmlObjInstance"));
        ASSERT_NE(create, nullptr);
        ASSERT_NE(reinterpret_cast<void*>(create), reinterpret_cast<void*>(&CreateQorXmlObjInstance));
        IQorXMLObject* tree = create();
        EXPECT_EQ(tree->LoadXml(LargeText().c_str()), 1);
        tree->Release();
        EXPECT_EQ(dlclose(library), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    std::remove(copy.c_str());
}

}  // namespace
}  // namespace qor
#endif
