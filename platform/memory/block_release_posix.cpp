// SPDX-License-Identifier: MIT
// One worker thread at a time frees the handed-over sets, and ends when
// there are none left; the next set starts another. The state is static and
// never destroyed, so a release during the process's exit still finds it.
// When the library is unloaded or the process exits, the worker is joined
// once it has freed what was handed over (at most RELEASE_SOON_MAX_PENDING
// bytes): no thread runs our code after that. A child of fork has no
// worker: it frees at once, and frees the sets it inherited the next time
// it releases.
#include "platform/memory/block_release.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstring>

namespace qor::platform {
namespace {

struct Set {
    size_t first;  // in the blocks of its list
    size_t count;
    size_t bytes;
    BlockFree free;
};

// Every set has at least one block, so a list of sets as long as its list
// of blocks never runs out first.
struct List {
    void* blocks[RELEASE_SOON_MAX_BLOCKS];
    Set sets[RELEASE_SOON_MAX_BLOCKS];
    size_t blockCount;
    size_t setCount;
};

struct State {
    pthread_mutex_t lock;
    pthread_cond_t idle;  // a worker has ended
    List waiting;         // handed over, not taken by the worker yet
    List freeing;         // the worker's, while it frees them
    size_t pending;       // bytes waiting or being freed
    bool running;         // a worker takes sets from `waiting`
    bool joinable;        // `worker` is still to be joined
    pthread_t worker;
    bool closing;  // the library is being unloaded or the process exits
    bool forked;   // a child of fork: no worker here
};

// Constant-initialised: there from before any constructor runs, and never
// destroyed.
State state = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, {}, {}, 0, false, false, {}, false,
               false};
// A first worker has been started (PrepareReleaseSoon).
std::atomic<bool> prepared{false};

void FreeList(const List& list) {
    for (size_t s = 0; s < list.setCount; ++s) {
        const Set& set = list.sets[s];
        for (size_t i = 0; i < set.count; ++i) set.free(list.blocks[set.first + i]);
    }
}

// With the lock held: moves the waiting sets to `into`; their bytes.
size_t TakeWaiting(List& into) {
    std::memcpy(into.blocks, state.waiting.blocks, state.waiting.blockCount * sizeof(void*));
    std::memcpy(into.sets, state.waiting.sets, state.waiting.setCount * sizeof(Set));
    into.blockCount = state.waiting.blockCount;
    into.setCount = state.waiting.setCount;
    size_t bytes = 0;
    for (size_t s = 0; s < into.setCount; ++s) bytes += into.sets[s].bytes;
    state.waiting.blockCount = state.waiting.setCount = 0;
    return bytes;
}

void* Work(void*) {
    pthread_mutex_lock(&state.lock);
    while (state.waiting.setCount > 0) {
        const size_t bytes = TakeWaiting(state.freeing);
        pthread_mutex_unlock(&state.lock);
        FreeList(state.freeing);
        pthread_mutex_lock(&state.lock);
        state.pending -= bytes;
    }
    state.running = false;
    pthread_cond_broadcast(&state.idle);
    pthread_mutex_unlock(&state.lock);
    return nullptr;
}

// With the lock held: starts a worker, joining the one that ended before.
bool StartWorker() {
    if (state.joinable) {
        pthread_join(state.worker, nullptr);
        state.joinable = false;
    }
    // The host's signals are not delivered to a thread of ours.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const bool started = pthread_create(&state.worker, nullptr, Work, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    state.running = state.joinable = started;
    return started;
}

// In a forked child, which has no worker: frees the sets it inherited.
void FreeInherited() {
    pthread_mutex_lock(&state.lock);
    state.pending -= TakeWaiting(state.freeing);
    FreeList(state.freeing);
    state.freeing.setCount = 0;
    pthread_mutex_unlock(&state.lock);
}

void PrepareFork() { pthread_mutex_lock(&state.lock); }

void ParentAfterFork() { pthread_mutex_unlock(&state.lock); }

void ChildAfterFork() {
    // The worker, if there was one, is not in this process; the sets it was
    // freeing stay with the parent.
    state.running = state.joinable = false;
    state.forked = true;
    state.pending = 0;
    for (size_t s = 0; s < state.waiting.setCount; ++s) state.pending += state.waiting.sets[s].bytes;
    pthread_mutex_unlock(&state.lock);
}

pthread_once_t forkHandlersOnce = PTHREAD_ONCE_INIT;

void RegisterForkHandlers() { pthread_atfork(PrepareFork, ParentAfterFork, ChildAfterFork); }

struct CJoinAtUnload {
    CJoinAtUnload() = default;
    CJoinAtUnload(const CJoinAtUnload&) = delete;
    CJoinAtUnload& operator=(const CJoinAtUnload&) = delete;
    ~CJoinAtUnload() {
        pthread_mutex_lock(&state.lock);
        state.closing = true;
        const bool join = state.joinable;
        state.joinable = false;
        pthread_mutex_unlock(&state.lock);
        if (join) pthread_join(state.worker, nullptr);
    }
};

CJoinAtUnload joinAtUnload;

}  // namespace

void ReleaseBlocksSoon(void* const* blocks, size_t count, size_t bytes, BlockFree free) noexcept {
    bool handedOver = false;
    bool forked = false;
    if (bytes >= RELEASE_SOON_MIN_BYTES && count > 0) {
        pthread_once(&forkHandlersOnce, RegisterForkHandlers);
        pthread_mutex_lock(&state.lock);
        forked = state.forked;
        List& waiting = state.waiting;
        if (!forked && !state.closing && count <= RELEASE_SOON_MAX_BLOCKS - waiting.blockCount &&
            bytes <= RELEASE_SOON_MAX_PENDING - state.pending) {
            waiting.sets[waiting.setCount] = Set{waiting.blockCount, count, bytes, free};
            std::memcpy(&waiting.blocks[waiting.blockCount], blocks, count * sizeof(void*));
            handedOver = state.running || StartWorker();
            if (handedOver) {
                ++waiting.setCount;
                waiting.blockCount += count;
                state.pending += bytes;
            }
        }
        pthread_mutex_unlock(&state.lock);
    }
    if (forked) FreeInherited();
    if (!handedOver) {
        for (size_t i = 0; i < count; ++i) free(blocks[i]);
    }
}

void PrepareReleaseSoon() noexcept {
    if (prepared.load(std::memory_order_acquire)) return;
    pthread_once(&forkHandlersOnce, RegisterForkHandlers);
    pthread_mutex_lock(&state.lock);
    // A worker with nothing to do: it ends at once, and its stack, with the
    // bookkeeping the C library keeps for it, waits for the next one.
    if (!prepared.load(std::memory_order_relaxed) && !state.forked && !state.closing &&
        (state.running || StartWorker())) {
        prepared.store(true, std::memory_order_release);
    }
    pthread_mutex_unlock(&state.lock);
}

size_t PendingReleaseBytes() noexcept {
    pthread_mutex_lock(&state.lock);
    const size_t pending = state.pending;
    pthread_mutex_unlock(&state.lock);
    return pending;
}

void WaitForReleases() noexcept {
    pthread_mutex_lock(&state.lock);
    const bool forked = state.forked;
    while (state.running) pthread_cond_wait(&state.idle, &state.lock);
    pthread_mutex_unlock(&state.lock);
    if (forked) FreeInherited();
}

}  // namespace qor::platform
