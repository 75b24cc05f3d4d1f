// The blocks a load makes its elements in.
//
// A loaded tree's elements, with their attribute blocks, names and child
// lists, lie side by side in a few large blocks instead of one heap block
// each, so loading makes few allocations and ending the tree frees few.
// Each block counts the elements in it that are still alive and is freed
// when the last of them ends: an element taken out of its tree (kept by a
// host, moved to another tree) keeps its whole block alive.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qor {

struct CArenaBlock {
    std::atomic<uint64_t> live;  // elements alive in it, plus the arena's hold while it loads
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
    void* Allocate(size_t bytes, CArenaBlock*& block);

private:
    // Far more than a block can hold elements: while the load runs, no
    // ending element brings a block's count to zero.
    static constexpr uint64_t HOLD = uint64_t(1) << 40;

    void NewBlock(size_t bytes);

    struct Placed {
        CArenaBlock* block;
        uint64_t elements;
    };
    std::vector<Placed> blocks_;
    char* next_ = nullptr;
    char* end_ = nullptr;
    size_t nextBlockBytes_ = 16384;
};

}  // namespace qor
