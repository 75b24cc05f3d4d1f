// SPDX-License-Identifier: MIT
// The attributes of one element: unique names in QorString's order (unit by
// unit), each with its value.
//
// Most elements have a handful of attributes, and a string object or a map
// node per name and value costs more than the text itself: memory, an
// allocation to make each and one to free it. Up to FLAT_LIMIT names are
// therefore kept in one block per element, the names and values side by
// side after a sorted table of where each lies, searched by halving. An
// element that grows beyond that (a host may set a million attributes on
// one element, in any order) moves them into a balanced tree once, so that
// every insertion stays logarithmic. Both keep the same order, and
// iteration gives the same texts either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "QorXmlObj.h"

namespace qor {

// A name or value inside an AttributeMap: size() units at data(), followed
// by a zero unit. Valid until the map changes.
class AttributeText {
public:
    AttributeText(const QorChar* data, size_t size) : units(data), unitCount(size) {}
    const QorChar* data() const { return units; }
    const QorChar* c_str() const { return units; }
    size_t size() const { return unitCount; }
    bool empty() const { return unitCount == 0; }
    const QorChar* begin() const { return units; }
    const QorChar* end() const { return units + unitCount; }
    operator std::basic_string_view<QorChar>() const { return {units, unitCount}; }

private:
    const QorChar* units;
    size_t unitCount;
};

class AttributeMap {
public:
    using Text = std::basic_string_view<QorChar>;
    using Tree = std::map<QorString, QorString, std::less<>>;
    static constexpr size_t FLAT_LIMIT = 32;

    // An attribute as iteration shows it: its name and its value.
    struct Ref {
        AttributeText first;
        AttributeText second;
    };

    // Where one attribute's name and value lie among the block's units:
    // the value follows the name and its zero. Eight bytes, so that a name
    // or value of 65536 units or more puts the entries in a tree.
    struct Slot {
        uint32_t name;
        uint16_t nameLength;
        uint16_t valueLength;
        uint32_t Value() const { return name + nameLength + 1u; }
    };
    static constexpr size_t SLOT_TEXT_LIMIT = 0xFFFF;

    class const_iterator {
    public:
        Ref operator*() const;
        // For found->second.
        struct Arrow {
            Ref ref;
            const Ref* operator->() const { return &ref; }
        };
        Arrow operator->() const { return Arrow{**this}; }
        const_iterator& operator++() {
            if (inTree) {
                ++currentNode;
            } else {
                ++currentSlot;
            }
            return *this;
        }
        bool operator==(const const_iterator& other) const {
            return inTree ? currentNode == other.currentNode : currentSlot == other.currentSlot;
        }
        bool operator!=(const const_iterator& other) const { return !(*this == other); }

    private:
        friend class AttributeMap;
        const_iterator(const Slot* slot, const QorChar* units) : currentSlot(slot), slotUnits(units) {}
        explicit const_iterator(Tree::const_iterator tree) : currentNode(tree), inTree(true) {}
        const Slot* currentSlot = nullptr;
        const QorChar* slotUnits = nullptr;
        Tree::const_iterator currentNode{};
        bool inTree = false;
    };

    AttributeMap() = default;
    ~AttributeMap() { clear(); }
    AttributeMap(const AttributeMap&) = delete;
    AttributeMap& operator=(const AttributeMap&) = delete;

    const_iterator begin() const;
    const_iterator end() const;
    size_t size() const;
    bool empty() const { return size() == 0; }

    // For a writer that walks the entries in order without an iterator
    // call for each: when they lie in one block, its `count` slots and the
    // units the slots index (each text followed by a zero unit); false when
    // there are none or they lie in a tree.
    bool FlatEntries(const Slot*& slots, size_t& count, const QorChar*& units) const;

    const_iterator find(Text name) const;
    // The entry of name gets a copy of value, created if absent. May throw
    // std::bad_alloc, and then nothing has changed.
    void Set(Text name, Text value);
    // Removes the entry of name, if there is one. Does not throw.
    void erase(Text name);
    // Removes every entry and frees their storage.
    void clear();
    // May throw std::bad_alloc only when a block lives in its element's own
    // allocation (AssignSortedInPlace), which the other map cannot keep: it
    // is copied out first, and on failure both maps stay as they were.
    void swap(AttributeMap& other);

    // For a loader: the map, which must be empty, becomes the count pairs
    // at `sorted`, which hold each name once and are sorted by name. May
    // throw std::bad_alloc, and then the map stays empty.
    void AssignSorted(const std::pair<Text, Text>* sorted, size_t count);

    // For a loader that makes an element and its attributes in one
    // allocation: the bytes a block for these entries takes, or 0 when
    // there are none or they go into a tree.
    static size_t BlockBytes(const std::pair<Text, Text>* sorted, size_t count);
    // The units of the names and values together that a block of
    // BlockBytes(sorted, count) bytes holds (0 for none), without a walk
    // over them: each entry's units are its name, a zero, its value and a
    // zero, after the block's header and slots.
    static size_t BlockTextUnits(size_t blockBytes, size_t count) {
        if (blockBytes == 0) return 0;
        return (blockBytes - BLOCK_HEADER_BYTES - count * sizeof(Slot)) / sizeof(QorChar) - 2 * count;
    }
    // AssignSorted into `room`, BlockBytes(sorted, count) bytes (not 0,
    // aligned for uint32_t) that the map does not free and that must live
    // as long as the map uses them. Does not throw.
    void AssignSortedInPlace(void* room, const std::pair<Text, Text>* sorted, size_t count);

    // For a loader that writes the units of a block itself, where they
    // are made: the bytes of a block of count entries (1 to FLAT_LIMIT)
    // whose names, values and their zeros take `units` units in all
    // (fewer than 2^32).
    static size_t LaidOutBlockBytes(size_t count, size_t units) {
        return BLOCK_HEADER_BYTES + count * sizeof(Slot) + units * sizeof(QorChar);
    }
    // Lays out such a block in room (LaidOutBlockBytes bytes, aligned for
    // uint32_t, that the map does not free) and makes it the map's, which
    // must be empty. Before the map is read the caller fills all count
    // slots in name order, each name unique and at most SLOT_TEXT_LIMIT
    // units like its value, with the units they index laid out as
    // AssignSortedInPlace lays them: name, zero, value, zero, entry after
    // entry from unit 0. Does not throw.
    // Made for every element a load makes, so it is inline.
    void AdoptLaidOutBlock(void* room, size_t count, Slot*& slots, QorChar*& units) {
        Block* block = new (room) Block{uint32_t(count), uint32_t(count), 1u};
        if (entryBlock != nullptr || entryTree != nullptr) clear();
        entryBlock = block;
        slots = block->Slots();
        units = block->Units();
    }

private:
    // The header of a block; slotCapacity slots follow it, then the units.
    // Each entry's units are its name, a zero, its value and a zero, in the
    // order of the slots, so that an entry taken out leaves one run to close
    // up.
    struct Block {
        uint32_t count;
        uint32_t slotCapacity;
        uint32_t inPlace;  // 1 in the element's own allocation: not freed here

        Slot* Slots() { return reinterpret_cast<Slot*>(this + 1); }
        const Slot* Slots() const { return reinterpret_cast<const Slot*>(this + 1); }
        QorChar* Units() { return reinterpret_cast<QorChar*>(Slots() + slotCapacity); }
        const QorChar* Units() const { return reinterpret_cast<const QorChar*>(Slots() + slotCapacity); }
    };
    static constexpr size_t BLOCK_HEADER_BYTES = 12;

    // The block's first slot whose name is not below name.
    const Slot* LowerBound(Text name) const;
    // Replaces the entries by the count pairs at `sorted` in one new block,
    // or in a tree when they are too many or too long for one.
    void Rebuild(const std::pair<Text, Text>* sorted, size_t count);
    void MoveToTree();
    // Writes the entries as a block into room and makes it the map's.
    void WriteBlock(void* room, const std::pair<Text, Text>* sorted, size_t count, bool inPlace);
    // The block itself, or a copy of the map's own when it lies in the
    // element's allocation.
    static Block* OwnedCopy(Block* block);

    Block* entryBlock = nullptr;      // null when empty or in a tree
    std::unique_ptr<Tree> entryTree;  // once there is one it holds every entry
};

}  // namespace qor
