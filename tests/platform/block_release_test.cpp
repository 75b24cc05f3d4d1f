// SPDX-License-Identifier: MIT
// Large sets of blocks freed off the caller's thread: every block freed
// once, small sets and sets past the bound freed before the call returns,
// and a forked child that releases does not wait for a worker it does not
// have. On Windows every set is freed at once, which the same checks hold.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/memory/block_release.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace qor::platform {
namespace {

constexpr size_t MiB = size_t(1) << 20;

// Counts the frees and where they ran; while closed, holds every free that
// is not on the test's thread (the worker's).
struct CFreeLog {
    std::atomic<long> freed{0};
    std::atomic<long> onCaller{0};
    std::thread::id caller = std::this_thread::get_id();
    std::mutex lock;
    std::condition_variable opened;
    bool closed = false;

    void Close() {
        std::lock_guard<std::mutex> hold(lock);
        closed = true;
    }
    void Open() {
        {
            std::lock_guard<std::mutex> hold(lock);
            closed = false;
        }
        opened.notify_all();
    }
};

CFreeLog* current = nullptr;

void LoggedFree(void* block) {
    CFreeLog& log = *current;
    if (std::this_thread::get_id() == log.caller) {
        ++log.onCaller;
    } else {
        std::unique_lock<std::mutex> hold(log.lock);
        log.opened.wait(hold, [&] { return !log.closed; });
    }
    delete static_cast<char*>(block);
    ++log.freed;
}

std::vector<void*> Blocks(size_t count) {
    std::vector<void*> blocks;
    for (size_t i = 0; i < count; ++i) blocks.push_back(new char(0));
    return blocks;
}

class BlockRelease : public ::testing::Test {
protected:
    void SetUp() override { current = &log; }
    void TearDown() override {
        log.Open();
        WaitForReleases();
        current = nullptr;
    }
    CFreeLog log;
};

TEST_F(BlockRelease, FreesEveryBlockOnce) {
    struct Case {
        size_t count;
        size_t bytes;
        bool atOnce;  // freed before the call returns, wherever it runs
    };
    const Case CASES[] = {
        {3, 64 * 1024, true},                            // small
        {1, RELEASE_SOON_MIN_BYTES - 1, true},           // just below the hand-off
        {64, RELEASE_SOON_MIN_BYTES, false},             // handed over
        {4000, 300 * MiB, false},                        // a large tree's
        {RELEASE_SOON_MAX_BLOCKS + 1, 300 * MiB, true},  // more blocks than the room
        {1, RELEASE_SOON_MAX_PENDING + 1, true},         // more bytes than the bound
    };
    long expected = 0;
    for (const Case& each : CASES) {
        std::vector<void*> blocks = Blocks(each.count);
        const long before = log.onCaller;
        ReleaseBlocksSoon(blocks.data(), blocks.size(), each.bytes, LoggedFree);
        blocks.clear();
        if (each.atOnce) {
            EXPECT_EQ(log.onCaller - before, long(each.count)) << each.count << " blocks";
        }
        WaitForReleases();
        expected += long(each.count);
        EXPECT_EQ(log.freed, expected) << each.count << " blocks";
        EXPECT_EQ(PendingReleaseBytes(), 0u);
    }
}

TEST_F(BlockRelease, StaysBoundedWhenTheWorkerFallsBehind) {
    // The worker is held in its first free; every set after that waits
    // until the bound is reached, and the rest are freed by the caller.
    log.Close();
    const size_t SET_BYTES = 64 * MiB;
    const int SETS = 3 * int(RELEASE_SOON_MAX_PENDING / SET_BYTES);
    for (int i = 0; i < SETS; ++i) {
        std::vector<void*> blocks = Blocks(2);
        ReleaseBlocksSoon(blocks.data(), blocks.size(), SET_BYTES, LoggedFree);
        EXPECT_LE(PendingReleaseBytes(), RELEASE_SOON_MAX_PENDING);
    }
    EXPECT_GE(log.onCaller, 2 * long(SETS - RELEASE_SOON_MAX_PENDING / SET_BYTES));
    log.Open();
    WaitForReleases();
    EXPECT_EQ(log.freed, 2 * SETS);
    EXPECT_EQ(PendingReleaseBytes(), 0u);
}

#if !defined(_WIN32)
TEST_F(BlockRelease, ForkedChildFreesAtOnce) {
    // One set held in the worker's hands and one waiting when the process
    // forks: the child has no worker, frees its own set before the call
    // returns and the waiting one it inherited with it.
    log.Close();
    std::vector<void*> held = Blocks(2);
    ReleaseBlocksSoon(held.data(), held.size(), 8 * MiB, LoggedFree);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<void*> waiting = Blocks(3);
    ReleaseBlocksSoon(waiting.data(), waiting.size(), 8 * MiB, LoggedFree);
    std::vector<void*> own = Blocks(5);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(10);  // a deadlock ends the child, and the test fails
        const long before = log.onCaller;
        ReleaseBlocksSoon(own.data(), own.size(), 8 * MiB, LoggedFree);
        const long freed = log.onCaller - before;
        WaitForReleases();
        _exit(freed == 5 + 3 && PendingReleaseBytes() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    for (void* block : own) delete static_cast<char*>(block);
    log.Open();
    WaitForReleases();
    EXPECT_EQ(log.freed, 2 + 3);
}
#endif

}  // namespace
}  // namespace qor::platform
