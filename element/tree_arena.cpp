#include "element/tree_arena.h"

#include <algorithm>
#include <new>

namespace qor {

namespace {

constexpr size_t BLOCK_LIMIT = size_t(1) << 20;
constexpr size_t HEADER = (sizeof(CArenaBlock) + 15) & ~size_t(15);

void FreeBlock(CArenaBlock* block) {
    block->~CArenaBlock();
    ::operator delete(static_cast<void*>(block));
}

}  // namespace

void EndArenaElement(CArenaBlock* block) {
    // acq_rel: whoever frees the block must see every write to it.
    if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeBlock(block);
}

CTreeArena::~CTreeArena() {
    for (const Placed& placed : blocks_) {
        const uint64_t hold = HOLD - placed.elements;
        if (placed.block->live.fetch_sub(hold, std::memory_order_acq_rel) == hold) {
            FreeBlock(placed.block);
        }
    }
}

void CTreeArena::NewBlock(size_t bytes) {
    // Blocks grow from small ones, so that a small text costs little, to a
    // size that makes a large tree a few hundred blocks.
    const size_t size = std::max(nextBlockBytes_, bytes + HEADER);
    blocks_.reserve(blocks_.size() + 1);
    void* memory = ::operator new(size);
    auto* block = new (memory) CArenaBlock{};
    block->live.store(HOLD, std::memory_order_relaxed);
    blocks_.push_back(Placed{block, 0});
    next_ = static_cast<char*>(memory) + HEADER;
    end_ = static_cast<char*>(memory) + size;
    nextBlockBytes_ = std::min(nextBlockBytes_ * 2, BLOCK_LIMIT);
}

void* CTreeArena::Allocate(size_t bytes, CArenaBlock*& block) {
    bytes = (bytes + 7) & ~size_t(7);
    if (size_t(end_ - next_) < bytes || blocks_.empty()) NewBlock(bytes);
    void* room = next_;
    next_ += bytes;
    Placed& placed = blocks_.back();
    ++placed.elements;
    block = placed.block;
    return room;
}

}  // namespace qor
