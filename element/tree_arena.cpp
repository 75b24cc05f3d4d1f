// SPDX-License-Identifier: MIT
#include "element/tree_arena.h"

#include <algorithm>
#include <new>

namespace qor {

namespace {

constexpr size_t BLOCK_LIMIT = size_t(1) << 16;
constexpr size_t HEADER = (sizeof(CArenaBlock) + 15) & ~size_t(15);

void FreeMemory(CArenaBlock* block) {
    block->~CArenaBlock();
    ::operator delete(static_cast<void*>(block));
}

void FreeBlock(CArenaBlock* block) {
    CLoadedTree* tree = block->tree;
    FreeMemory(block);
    tree->Drop();
}

}  // namespace

void CLoadedTree::Drop() {
    if (holders_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool CLoadedTree::EndWhole() {
    if (changed.load(std::memory_order_acquire) ||
        outsideReferences.load(std::memory_order_acquire) != 0) {
        return false;
    }
    // No element has ended yet (that takes an edit or an outside
    // reference), so every block is still there.
    for (CArenaBlock* block : blocks_) FreeMemory(block);
    blocks_.clear();
    delete this;
    return true;
}

void EndArenaElement(CArenaBlock* block) {
    // acq_rel: whoever frees the block must see every write to it.
    if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeBlock(block);
}

CTreeArena::~CTreeArena() {
    if (tree_ == nullptr) return;
    // The arena's own holder keeps the tree while its blocks are let go.
    const std::vector<CArenaBlock*>& blocks = tree_->blocks_;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const uint64_t hold = HOLD - placed_[i];
        if (blocks[i]->live.fetch_sub(hold, std::memory_order_acq_rel) == hold) FreeBlock(blocks[i]);
    }
    tree_->Drop();
}

bool CTreeArena::EndUnshared() {
    if (tree_ == nullptr) return true;
    if (tree_->changed.load(std::memory_order_relaxed)) return false;
    for (CArenaBlock* block : tree_->blocks_) FreeMemory(block);
    delete tree_;
    tree_ = nullptr;
    return true;
}

CLoadedTree* CTreeArena::ShareTree() {
    if (tree_ != nullptr) tree_->holders_.fetch_add(1, std::memory_order_relaxed);
    return tree_;
}

void CTreeArena::NewBlock(size_t bytes) {
    if (tree_ == nullptr) tree_ = new CLoadedTree();
    // Blocks grow from small ones, so that a small text costs little, to a
    // size that makes a large tree a few hundred blocks.
    const size_t size = std::max(nextBlockBytes_, bytes + HEADER);
    tree_->blocks_.reserve(tree_->blocks_.size() + 1);
    placed_.reserve(placed_.size() + 1);
    void* memory = ::operator new(size);
    auto* block = new (memory) CArenaBlock{};
    block->live.store(HOLD, std::memory_order_relaxed);
    block->tree = tree_;
    tree_->blocks_.push_back(block);
    tree_->holders_.fetch_add(1, std::memory_order_relaxed);
    placed_.push_back(0);
    next_ = static_cast<char*>(memory) + HEADER;
    end_ = static_cast<char*>(memory) + size;
    nextBlockBytes_ = std::min(nextBlockBytes_ * 2, BLOCK_LIMIT);
}

void* CTreeArena::Allocate(size_t bytes, CArenaBlock*& block) {
    bytes = (bytes + 7) & ~size_t(7);
    if (size_t(end_ - next_) < bytes || tree_ == nullptr) NewBlock(bytes);
    void* room = next_;
    next_ += bytes;
    ++placed_.back();
    block = tree_->blocks_.back();
    return room;
}

}  // namespace qor
