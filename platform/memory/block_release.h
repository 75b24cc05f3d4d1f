// SPDX-License-Identifier: MIT
// Giving a large set of memory blocks back off the caller's thread.
//
// Freeing a few hundred megabytes is mostly the system taking back their
// pages, and the caller need not wait for that. Where a worker thread can
// do it (POSIX), a large set is handed to one and the call returns at
// once; a small set, a set that would take the pending bytes or blocks past
// a bound, a set that cannot be handed over (no thread), a forked child's
// and every set on Windows are freed on the caller's thread before it
// returns.
#pragma once

#include <cstddef>

namespace qor::platform {

using BlockFree = void (*)(void* block);

// Sets of fewer bytes are freed at once: a thread hand-off would cost more
// than it saves.
constexpr size_t RELEASE_SOON_MIN_BYTES = size_t(4) << 20;
// At most this many bytes, in at most this many blocks, wait for the
// worker; beyond, sets are freed at once, so a program that ends trees
// faster than they are freed stays bounded.
constexpr size_t RELEASE_SOON_MAX_PENDING = size_t(512) << 20;
constexpr size_t RELEASE_SOON_MAX_BLOCKS = 16384;

// Frees blocks[0] to blocks[count - 1] with `free`, now or soon on a worker
// thread; `bytes` is their size in all. The list is copied into static
// room, not the heap (a heap block made now could lie above the blocks and
// keep the heap from shrinking when they are freed), so the caller may
// free it, and anything else of its own, at once.
void ReleaseBlocksSoon(void* const* blocks, size_t count, size_t bytes, BlockFree free) noexcept;

// Starts a first worker now, once, while the heap is low: the caller's
// first large tree has just reached RELEASE_SOON_MIN_BYTES. The C library
// keeps a thread's bookkeeping in the heap for as long as its stack stays
// cached for the next thread; made while a large tree is in use, it would
// lie above that tree and keep the heap from shrinking when it is freed.
void PrepareReleaseSoon() noexcept;

// Bytes handed over and not yet freed.
size_t PendingReleaseBytes() noexcept;

// Returns once every block handed over before the call has been freed.
void WaitForReleases() noexcept;

}  // namespace qor::platform
