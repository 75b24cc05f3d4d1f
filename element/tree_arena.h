// SPDX-License-Identifier: MIT
// The blocks a load makes its elements in.
//
// A loaded tree's elements, with their attribute blocks, names and child
// lists, lie side by side in a few large blocks instead of one heap block
// each, so loading makes few allocations and ending the tree frees few.
// Each block counts the elements in it that are still alive and is freed
// when the last of them ends: an element taken out of its tree (kept by a
// host, moved to another tree) keeps its whole block alive.
//
// The element a load fills owns the load's CLoadedTree. While no element of
// the tree has been changed, and none is referenced from outside it (every
// count is the one its parent holds), ending the owner ends every element
// of the tree: the blocks are then freed whole, without visiting them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qor {

class CLoadedTree;

struct CArenaBlock {
    std::atomic<uint64_t> live;  // elements alive in it, plus the arena's hold while it loads
    CLoadedTree* tree;
};

class CLoadedTree {
public:
    // References to the tree's elements beyond the ones their parents hold.
    std::atomic<int64_t> outsideReferences{0};
    // Set by every edit of an element of the tree or of its owner.
    std::atomic<bool> changed{false};
    // The owner's elements' share of its serialised text as the load
    // counted it (ElementTextUnits of each), so that the writer makes room
    // for the text without a walk over the tree first; true only while
    // `changed` is false. 0 when not counted.
    size_t textUnits = 0;

    // True, and every block freed, when the tree can end whole; a large
    // tree's blocks soon after, on a worker thread
    // (platform::ReleaseBlocksSoon): the caller need not wait for the
    // system to take their pages back.
    bool EndWhole();
    // One holder less: a block freed, or the owner gone; the last one
    // frees the tree.
    void Drop();

private:
    friend class CTreeArena;
    // The blocks (CArenaBlock), as the untyped list that
    // platform::ReleaseBlocksSoon takes.
    std::vector<void*> blocks;
    size_t blockBytes = 0;  // of all of `blocks`
    std::atomic<int64_t> holders{1};  // the arena's, while it loads
};

// One element of `block` has ended; the block goes with its last one.
void EndArenaElement(CArenaBlock* block);

class CTreeArena {
public:
    CTreeArena() = default;
    // Gives up the hold on every block: a block without a live element is
    // freed now.
    ~CTreeArena();
    CTreeArena(const CTreeArena&) = delete;
    CTreeArena& operator=(const CTreeArena&) = delete;

    // Room for one element and its parts, aligned for 8 bytes, counted as
    // a live element of *block. May throw std::bad_alloc.
    void* Allocate(size_t bytes, CArenaBlock*& block) {
        bytes = (bytes + 7) & ~size_t(7);
        // Without a tree next and end are null: no room, so a new block.
        if (size_t(end - next) < bytes) NewBlock(bytes);
        void* room = next;
        next += bytes;
        ++currentPlaced;
        block = currentBlock;
        return room;
    }
    // The latest room Allocate gave now ends at `until` (within it): the
    // bytes after it are free for the next one.
    void Trim(const void* until) {
        const uintptr_t at = (reinterpret_cast<uintptr_t>(until) + 7) & ~uintptr_t(7);
        next = reinterpret_cast<char*>(at);
    }

    // The tree for an owner, with one holder for it; null when nothing was
    // made here.
    CLoadedTree* ShareTree();

    // For a load that gave up before any element left it: frees every
    // block at once, true, unless an element took memory of its own (then
    // its elements must be released one by one, and nothing is freed).
    bool EndUnshared();

private:
    // Far more than a block can hold elements: while the load runs, no
    // ending element brings a block's count to zero.
    static constexpr uint64_t HOLD = uint64_t(1) << 40;

    void NewBlock(size_t bytes);

    CLoadedTree* tree = nullptr;
    // Elements made in each block of `tree` but the last, which is
    // currentBlock with currentPlaced.
    std::vector<uint64_t> placed;
    CArenaBlock* currentBlock = nullptr;
    uint64_t currentPlaced = 0;
    char* next = nullptr;
    char* end = nullptr;
    size_t nextBlockBytes = 16384;
};

}  // namespace qor
