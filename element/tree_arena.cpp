// SPDX-License-Identifier: MIT
#include "element/tree_arena.h"

#include <algorithm>
#include <new>

#include "platform/memory/block_release.h"

namespace qor {

namespace {

constexpr size_t BLOCK_LIMIT = size_t(1) << 16;
constexpr size_t HEADER = (sizeof(CArenaBlock) + 15) & ~size_t(15);

void FreeMemory(CArenaBlock* block) {
    block->~CArenaBlock();
    ::operator delete(static_cast<void*>(block));
}

void FreeBlockMemory(void* memory) { ::operator delete(memory); }

CArenaBlock* Block(void* memory) { return static_cast<CArenaBlock*>(memory); }

void FreeBlock(CArenaBlock* block) {
    CLoadedTree* tree = block->tree;
    FreeMemory(block);
    tree->Drop();
}

// Room for two more entries, so that no push after a block is made can
// fail. The room doubles: grown by two, a list would be copied at every
// block, and a large tree has thousands.
template <class Entry>
void ReserveTwoMore(std::vector<Entry>& list) {
    if (list.capacity() - list.size() < 2) list.reserve(std::max(list.size() + 2, 2 * list.capacity()));
}

}  // namespace

void CLoadedTree::Drop() {
    if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

bool CLoadedTree::EndWhole() {
    if (changed.load(std::memory_order_acquire) ||
        outsideReferences.load(std::memory_order_acquire) != 0) {
        return false;
    }
    // No element has ended yet (that takes an edit or an outside
    // reference), so every block is still there.
    for (void* block : blocks) Block(block)->~CArenaBlock();
    platform::ReleaseBlocksSoon(blocks.data(), blocks.size(), blockBytes, FreeBlockMemory);
    delete this;
    return true;
}

void EndArenaElement(CArenaBlock* block) {
    // acq_rel: whoever frees the block must see every write to it.
    if (block->live.fetch_sub(1, std::memory_order_acq_rel) == 1) FreeBlock(block);
}

CTreeArena::~CTreeArena() {
    if (tree == nullptr) return;
    // The arena's own holder keeps the tree while its blocks are let go.
    const std::vector<void*>& blocks = tree->blocks;
    if (!blocks.empty()) placed.push_back(currentPlaced);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const uint64_t hold = HOLD - placed[i];
        CArenaBlock* block = Block(blocks[i]);
        if (block->live.fetch_sub(hold, std::memory_order_acq_rel) == hold) FreeBlock(block);
    }
    tree->Drop();
}

bool CTreeArena::EndUnshared() {
    if (tree == nullptr) return true;
    if (tree->changed.load(std::memory_order_relaxed)) return false;
    for (void* block : tree->blocks) FreeMemory(Block(block));
    delete tree;
    tree = nullptr;
    placed.clear();
    currentBlock = nullptr;
    currentPlaced = 0;
    next = end = nullptr;
    return true;
}

CLoadedTree* CTreeArena::ShareTree() {
    if (tree != nullptr) tree->holders.fetch_add(1, std::memory_order_relaxed);
    return tree;
}

void CTreeArena::NewBlock(size_t bytes) {
    if (tree == nullptr) tree = new CLoadedTree();
    // Blocks grow from small ones, so that a small text costs little, to a
    // size that makes a large tree a few hundred blocks.
    const size_t size = std::max(nextBlockBytes, bytes + HEADER);
    ReserveTwoMore(tree->blocks);
    ReserveTwoMore(placed);  // and one for the destructor's last count
    void* memory = ::operator new(size);
    auto* block = new (memory) CArenaBlock{};
    block->live.store(HOLD, std::memory_order_relaxed);
    block->tree = tree;
    if (currentBlock != nullptr) placed.push_back(currentPlaced);
    tree->blocks.push_back(block);
    const size_t before = tree->blockBytes;
    tree->blockBytes += size;
    if (before < platform::RELEASE_SOON_MIN_BYTES && tree->blockBytes >= platform::RELEASE_SOON_MIN_BYTES) {
        platform::PrepareReleaseSoon();
    }
    tree->holders.fetch_add(1, std::memory_order_relaxed);
    currentBlock = block;
    currentPlaced = 0;
    next = static_cast<char*>(memory) + HEADER;
    end = static_cast<char*>(memory) + size;
    nextBlockBytes = std::min(nextBlockBytes * 2, BLOCK_LIMIT);
}

}  // namespace qor
