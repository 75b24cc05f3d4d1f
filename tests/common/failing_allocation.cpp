// SPDX-License-Identifier: MIT
// The replaced operator new and delete behind CFailingAllocation: one
// definition for the whole test program.
#include "common/failing_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Allocations that still succeed before one fails: with 2, two calls take it to 1 and 0, and the
// third throws.
std::atomic<long> allocationsBeforeFailure{-1};  // -1: no failure armed
std::atomic<bool> failurePersists{false};
std::atomic<long> liveBlocks{0};

// Deleting null is allowed and was never counted, so only real blocks lower the count.
void Free(void* block) {
    if (block != nullptr) --liveBlocks;
    std::free(block);
}

}  // namespace

// The mode is stored before the count, because the count is what arms the failure.
CFailingAllocation::CFailingAllocation(long n, bool persistent) {
    failurePersists = persistent;
    allocationsBeforeFailure = n;
}

CFailingAllocation::~CFailingAllocation() {
    allocationsBeforeFailure = -1;
    failurePersists = false;
}

// Gives 0 while a persistent failure holds, -1 after a single one was thrown.
long CFailingAllocation::AllocationsLeft() const {
    return allocationsBeforeFailure.load();
}

long LiveAllocations() {
    return liveBlocks.load();
}

void* operator new(std::size_t size) {
    const long left = allocationsBeforeFailure.load();
    if (left == 0) {
        // A single failure disarms itself before throwing, so the next allocation can succeed.
        if (!failurePersists) allocationsBeforeFailure = -1;
        throw std::bad_alloc();
    }
    if (left > 0) allocationsBeforeFailure = left - 1;
    // malloc(0) may return null, which would pass for exhausted memory, so an empty request takes
    // one byte.
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        ++liveBlocks;
        return block;
    }
    throw std::bad_alloc();
}

// The replacements pair malloc with free; the compiler, seeing only the
// standard names, would call that a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Goes through the throwing form, so it is counted and fails alike, giving null instead.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size) {
    return operator new(size);
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}

void operator delete(void* block) noexcept {
    Free(block);
}

// The size is ignored, as free needs only the pointer.
void operator delete(void* block, std::size_t) noexcept {
    Free(block);
}

void operator delete(void* block, const std::nothrow_t&) noexcept {
    Free(block);
}

void operator delete[](void* block) noexcept {
    Free(block);
}

void operator delete[](void* block, std::size_t) noexcept {
    Free(block);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Free(block);
}
