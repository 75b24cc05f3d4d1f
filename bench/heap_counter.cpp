// SPDX-License-Identifier: MIT
// Replacements for the C library's allocation functions that keep count of
// the live heap (see heap_counter.h). The full set is replaced, so every
// block the process frees was counted when it was handed out.
#include "bench/heap_counter.h"

#include <malloc.h>

#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

int64_t live = 0;
int64_t peak = 0;

void* Counted(void* block) {
    if (block != nullptr) {
        live += static_cast<int64_t>(malloc_usable_size(block));
        if (live > peak) peak = live;
    }
    return block;
}

void Uncount(void* block) {
    if (block != nullptr) live -= static_cast<int64_t>(malloc_usable_size(block));
}

}  // namespace

namespace bench {

int64_t HeapLive() { return live; }
int64_t HeapPeak() { return peak; }
void ResetHeapPeak() { peak = live; }

}  // namespace bench

extern "C" {

void* malloc(size_t size) noexcept { return Counted(__libc_malloc(size)); }

void* calloc(size_t count, size_t size) noexcept { return Counted(__libc_calloc(count, size)); }

void* realloc(void* block, size_t size) noexcept {
    size_t before = block != nullptr ? malloc_usable_size(block) : 0;
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr) {
        // realloc(block, 0) frees the block; any other null leaves it as it was.
        if (size == 0) live -= static_cast<int64_t>(before);
        return nullptr;
    }
    live -= static_cast<int64_t>(before);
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
