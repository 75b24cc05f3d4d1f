// SPDX-License-Identifier: MIT
// Replacements for the C library's allocation functions that keep count of
// the live heap (see heap_counter.h). The full set is replaced, so every
// block the process frees was counted when it was handed out.
#include "bench/heap_counter.h"

#include <malloc.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <thread>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

// The main thread's count, plain as the benchmark's single thread needs;
// every other thread's, atomic.
int64_t live = 0;
std::atomic<int64_t> otherLive{0};
int64_t peak = 0;
thread_local int threadKind = 0;  // 0 not known yet, 1 the main thread, 2 another

bool OnMainThread() {
    if (threadKind == 0) threadKind = gettid() == getpid() ? 1 : 2;
    return threadKind == 1;
}

void Add(int64_t bytes) {
    if (OnMainThread()) {
        live += bytes;
        const int64_t now = live + otherLive.load(std::memory_order_relaxed);
        if (now > peak) peak = now;
    } else {
        otherLive.fetch_add(bytes, std::memory_order_relaxed);
    }
}

void* Counted(void* block) {
    if (block != nullptr) Add(static_cast<int64_t>(malloc_usable_size(block)));
    return block;
}

void Uncount(void* block) {
    if (block != nullptr) Add(-static_cast<int64_t>(malloc_usable_size(block)));
}

// Threads of this process, from /proc/self/status; 0 when unknown. Reads
// into the stack: an allocation here, while another thread frees, could
// land above what it frees and keep the heap from shrinking.
int ThreadCount() {
    const int file = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (file < 0) return 0;
    char text[4096];
    const ssize_t got = read(file, text, sizeof text - 1);
    close(file);
    if (got <= 0) return 0;
    text[got] = 0;
    const char* line = std::strstr(text, "\nThreads:");
    return line == nullptr ? 0 : std::atoi(line + 9);
}

}  // namespace

namespace bench {

int64_t HeapLive() { return live + otherLive.load(std::memory_order_relaxed); }
int64_t HeapPeak() { return peak; }
void ResetHeapPeak() { peak = HeapLive(); }

void WaitForQuietHeap() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    while (ThreadCount() > 1 && Clock::now() - start < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

}  // namespace bench

extern "C" {

void* malloc(size_t size) noexcept { return Counted(__libc_malloc(size)); }

void* calloc(size_t count, size_t size) noexcept { return Counted(__libc_calloc(count, size)); }

void* realloc(void* block, size_t size) noexcept {
    size_t before = block != nullptr ? malloc_usable_size(block) : 0;
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr) {
        // realloc(block, 0) frees the block; any other null leaves it as it was.
        if (size == 0) Add(-static_cast<int64_t>(before));
        return nullptr;
    }
    Add(-static_cast<int64_t>(before));
    return Counted(moved);
}

void* reallocarray(void* block, size_t count, size_t size) noexcept {
    size_t total;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, total);
}

void free(void* block) noexcept {
    Uncount(block);
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size) noexcept {
    return Counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
    return Counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** result, size_t alignment, size_t size) noexcept {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* block = Counted(__libc_memalign(alignment, size));
    if (block == nullptr) return ENOMEM;
    *result = block;
    return 0;
}

void* valloc(size_t size) noexcept { return Counted(__libc_memalign(4096, size)); }

void* pvalloc(size_t size) noexcept {
    return Counted(__libc_memalign(4096, (size + 4095) & ~size_t{4095}));
}

}
