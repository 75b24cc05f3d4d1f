// SPDX-License-Identifier: MIT
#include "element/attribute_map.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace qor {

namespace {

using Text = AttributeMap::Text;

// Copies n units between buffers apart; most names and values are short,
// and two fixed-size moves that may overlap copy them without a call.
inline void CopyUnits(QorChar* to, const QorChar* from, size_t n) {
    constexpr size_t U = sizeof(QorChar);
    // No branch takes n == 0, so the pointers of an empty text are never read or written.
    if (n > 16) {
        std::memcpy(to, from, n * U);
    } else if (n >= 8) {
        // For n = 11 the first move covers units 0 to 7 and the second 3 to 10; units 3 to 7 are
        // written twice with the same values.
        std::memcpy(to, from, 8 * U);
        std::memcpy(to + n - 8, from + n - 8, 8 * U);
    } else if (n >= 4) {
        std::memcpy(to, from, 4 * U);
        std::memcpy(to + n - 4, from + n - 4, 4 * U);
    } else if (n >= 2) {
        std::memcpy(to, from, 2 * U);
        std::memcpy(to + n - 2, from + n - 2, 2 * U);
    } else if (n == 1) {
        to[0] = from[0];
    }
}

// The units a block needs for the entries, or 0 when they are too many or
// too long for 32-bit offsets (and go into a tree).
size_t BlockUnits(const std::pair<Text, Text>* sorted, size_t count) {
    if (count > AttributeMap::FLAT_LIMIT) return 0;
    size_t units = 0;
    for (size_t i = 0; i < count; ++i) {
        if (sorted[i].first.size() > AttributeMap::SLOT_TEXT_LIMIT ||
            sorted[i].second.size() > AttributeMap::SLOT_TEXT_LIMIT) {
            return 0;
        }
        // The two zeros make each entry at least 2 units, so a total of 0 cannot come from a real
        // entry: "a" with value "12" takes 1 + 2 + 2 = 5.
        const size_t entry = sorted[i].first.size() + sorted[i].second.size() + 2;
        if (entry > std::numeric_limits<uint32_t>::max() - units) return 0;
        units += entry;
    }
    return units;
}

AttributeText TextOf(const QorString& text) {
    return AttributeText(text.c_str(), text.size());
}

}  // namespace

AttributeMap::Ref AttributeMap::const_iterator::operator*() const {
    if (inTree) return Ref{TextOf(currentNode->first), TextOf(currentNode->second)};
    return Ref{AttributeText(slotUnits + currentSlot->name, currentSlot->nameLength),
               AttributeText(slotUnits + currentSlot->Value(), currentSlot->valueLength)};
}

AttributeMap::const_iterator AttributeMap::begin() const {
    if (entryTree != nullptr) return const_iterator(entryTree->cbegin());
    // An empty map gives the null slot here and in end(), so the two compare equal and a loop runs
    // zero times.
    if (entryBlock == nullptr) return const_iterator(nullptr, nullptr);
    return const_iterator(entryBlock->Slots(), entryBlock->Units());
}

AttributeMap::const_iterator AttributeMap::end() const {
    if (entryTree != nullptr) return const_iterator(entryTree->cend());
    if (entryBlock == nullptr) return const_iterator(nullptr, nullptr);
    // The range ends at count, not slotCapacity: after an erase the table has more slots than are
    // in use.
    return const_iterator(entryBlock->Slots() + entryBlock->count, entryBlock->Units());
}

bool AttributeMap::FlatEntries(const Slot*& slots, size_t& count, const QorChar*& units) const {
    if (entryTree != nullptr || entryBlock == nullptr) return false;
    slots = entryBlock->Slots();
    count = entryBlock->count;
    units = entryBlock->Units();
    return true;
}

size_t AttributeMap::size() const {
    if (entryTree != nullptr) return entryTree->size();
    return entryBlock != nullptr ? entryBlock->count : 0;
}

// The caller makes sure entryBlock is not null. When every name is below the one sought, the
// result is one past the last slot, so it must be checked before it is read.
const AttributeMap::Slot* AttributeMap::LowerBound(Text name) const {
    const Slot* first = entryBlock->Slots();
    const QorChar* units = entryBlock->Units();
    return std::lower_bound(first, first + entryBlock->count, name, [units](const Slot& slot, Text key) {
        return Text(units + slot.name, slot.nameLength).compare(key) < 0;
    });
}

AttributeMap::const_iterator AttributeMap::find(Text name) const {
    if (entryTree != nullptr) return const_iterator(entryTree->find(name));
    if (entryBlock == nullptr) return end();
    const Slot* found = LowerBound(name);
    // The position is tested first because the slot one past the last has no text to compare.
    if (found == entryBlock->Slots() + entryBlock->count ||
        Text(entryBlock->Units() + found->name, found->nameLength) != name) {
        return end();
    }
    return const_iterator(found, entryBlock->Units());
}

// Tries the cheapest way first: a tree is changed directly, a value of equal length is overwritten
// in place, and otherwise the block is rebuilt with the entry replaced or inserted.
void AttributeMap::Set(Text name, Text value) {
    if (entryTree != nullptr) {
        auto found = entryTree->lower_bound(name);
        if (found != entryTree->end() && found->first.compare(name) == 0) {
            // The copy is made before the entry is touched: if it throws, the old value stays, and
            // value may be a view of that old text.
            QorString copy(value);
            found->second.swap(copy);
        } else {
            // The lower bound is the entry just after the new one, so the hint spares the tree a
            // second search.
            entryTree->emplace_hint(found, QorString(name), QorString(value));
        }
        return;
    }
    const size_t count = size();
    const Slot* slots = entryBlock != nullptr ? entryBlock->Slots() : nullptr;
    const size_t at = entryBlock != nullptr ? size_t(LowerBound(name) - slots) : 0;
    // With no block count is 0, so the first test also keeps the null entryBlock from being used.
    const bool present =
        at < count && Text(entryBlock->Units() + slots[at].name, slots[at].nameLength) == name;
    if (present && slots[at].valueLength == value.size()) {
        // A value of the same length (a counter, a flag) is written over the
        // old one; it may be that very text.
        std::char_traits<QorChar>::move(entryBlock->Units() + slots[at].Value(), value.data(), value.size());
        return;
    }
    // Only a new name can overflow a full block; giving a present name another value keeps the
    // count at 32 and goes on to the rebuild.
    if (!present && count == FLAT_LIMIT) {
        MoveToTree();
        Set(name, value);
        return;
    }
    // The new entries, pointing into the present block and the arguments,
    // which stay valid until the new block is complete.
    std::pair<Text, Text> entries[FLAT_LIMIT];
    size_t n = 0;
    size_t k = 0;
    for (const auto& attribute : *this) {
        // With names a and c, setting b gives at = 1: a is copied, then b goes in ahead of c.
        // Setting c also gives at = 1, but there the old entry is left out.
        if (k == at) entries[n++] = {name, value};
        if (k != at || !present) entries[n++] = {attribute.first, attribute.second};
        ++k;
    }
    // The loop never reaches k == count, so a name that sorts after all others, or the first one
    // in an empty map, is added here.
    if (at == count) entries[n++] = {name, value};
    Rebuild(entries, n);
}

void AttributeMap::erase(Text name) {
    if (entryTree != nullptr) {
        auto found = entryTree->find(name);
        if (found != entryTree->end()) entryTree->erase(found);
        return;
    }
    if (entryBlock == nullptr) return;
    Slot* slots = entryBlock->Slots();
    QorChar* units = entryBlock->Units();
    const Slot* found = LowerBound(name);
    const size_t at = size_t(found - slots);
    if (at == entryBlock->count || Text(units + found->name, found->nameLength) != name) return;
    // A block never stays with zero entries: OwnedCopy reads the slot at count - 1 to find where
    // the text ends.
    if (entryBlock->count == 1) {
        clear();
        return;
    }
    // Closed up in place, so that taking an entry out needs no memory.
    const uint32_t from = slots[at].name;
    const uint32_t removed = slots[at].nameLength + slots[at].valueLength + 2;
    const Slot& last = slots[entryBlock->count - 1];
    // One past the zero of the last value. It has to be worked out before the loop below shifts
    // the slots.
    const uint32_t used = last.Value() + last.valueLength + 1;
    // With a=1 and b=22 the units are 4 + 5, so used is 9. Erasing a has from = 0 and removed = 4:
    // 5 units move down and the name offset of b goes from 4 to 0.
    std::memmove(units + from, units + from + removed, (used - from - removed) * sizeof(QorChar));
    for (size_t i = at + 1; i < entryBlock->count; ++i) {
        slots[i - 1] = slots[i];
        slots[i - 1].name -= removed;
    }
    // slotCapacity stays as it is, because Units() is found from it and a smaller value would
    // point into the slot table.
    --entryBlock->count;
}

void AttributeMap::clear() {
    // A block inside an element's allocation is only forgotten here; its memory belongs to whoever
    // provided the room.
    if (entryBlock != nullptr && entryBlock->inPlace == 0) ::operator delete(entryBlock);
    entryBlock = nullptr;
    entryTree.reset();
}

AttributeMap::Block* AttributeMap::OwnedCopy(Block* block) {
    // Returning the same pointer tells swap that nothing was copied.
    if (block == nullptr || block->inPlace == 0) return block;
    const Slot& last = block->Slots()[block->count - 1];
    const QorChar* end = block->Units() + last.Value() + last.valueLength + 1;
    // The texts are packed without gaps, so the end of the last value is the end of the block's
    // used bytes; slots left unused by erase are copied too, which keeps the offsets valid.
    const size_t bytes = size_t(reinterpret_cast<const char*>(end) - reinterpret_cast<const char*>(block));
    auto* copy = static_cast<Block*>(::operator new(bytes));
    std::memcpy(static_cast<void*>(copy), block, bytes);
    // The copied header still says 1, and clear() would then never free this heap block.
    copy->inPlace = 0;
    return copy;
}

void AttributeMap::swap(AttributeMap& other) {
    // Both copies are made before either map changes. A block left behind
    // in an element's allocation goes with that element.
    Block* const mine = OwnedCopy(entryBlock);
    Block* theirs;
    try {
        theirs = OwnedCopy(other.entryBlock);
    } catch (...) {
        // Only a copy made here is freed; an equal pointer is still this map's own block.
        if (mine != entryBlock) ::operator delete(mine);
        throw;
    }
    entryBlock = theirs;
    other.entryBlock = mine;
    // A map has a block or a tree, not both, so exchanging both pointers also covers a block on
    // one side and a tree on the other.
    entryTree.swap(other.entryTree);
}

size_t AttributeMap::BlockBytes(const std::pair<Text, Text>* sorted, size_t count) {
    static_assert(sizeof(Block) == BLOCK_HEADER_BYTES, "BlockTextUnits knows the header's size");
    const size_t units = BlockUnits(sorted, count);
    if (units == 0) return 0;
    return sizeof(Block) + count * sizeof(Slot) + units * sizeof(QorChar);
}

void AttributeMap::AssignSorted(const std::pair<Text, Text>* sorted, size_t count) {
    Rebuild(sorted, count);
}

// The room must hold BlockBytes(sorted, count) bytes. Nothing in here allocates, so once the room
// exists the change cannot fail.
void AttributeMap::WriteBlock(void* room, const std::pair<Text, Text>* sorted, size_t count,
                              bool inPlace) {
    Block* block = new (room) Block{uint32_t(count), uint32_t(count), inPlace ? 1u : 0u};
    Slot* slots = block->Slots();
    QorChar* out = block->Units();
    uint32_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        const Text entryName = sorted[i].first;
        const Text entryValue = sorted[i].second;
        Slot& slot = slots[i];
        // For "a" with value "12" as the first entry, the name is at 0, its zero at 1, the value
        // at 2 and 3 and its zero at 4; the next name starts at 5.
        slot.name = at;
        // The narrowing loses nothing, since BlockUnits gives 0 for entries with a text above
        // SLOT_TEXT_LIMIT and they go into a tree.
        slot.nameLength = uint16_t(entryName.size());
        CopyUnits(out + at, entryName.data(), entryName.size());
        at += slot.nameLength;
        out[at++] = 0;
        slot.valueLength = uint16_t(entryValue.size());
        CopyUnits(out + at, entryValue.data(), entryValue.size());
        at += slot.valueLength;
        out[at++] = 0;
    }
    // The entries may lie in the old block: it goes only now.
    clear();
    entryBlock = block;
}

void AttributeMap::AssignSortedInPlace(void* room, const std::pair<Text, Text>* sorted, size_t count) {
    WriteBlock(room, sorted, count, true);
}

void AttributeMap::Rebuild(const std::pair<Text, Text>* sorted, size_t count) {
    // Handled first because BlockBytes also returns 0 for no entries, which would otherwise build
    // an empty tree.
    if (count == 0) {
        clear();
        return;
    }
    const size_t bytes = BlockBytes(sorted, count);
    if (bytes == 0) {
        auto tree = std::make_unique<Tree>();
        for (size_t i = 0; i < count; ++i) {
            // The pairs come sorted, so each belongs at the end and the hint is exact.
            tree->emplace_hint(tree->end(), QorString(sorted[i].first), QorString(sorted[i].second));
        }
        // The pairs may point into the old block, so it goes only after the tree has its copies.
        // clear() also resets entryTree, so it must come before the assignment.
        clear();
        entryTree = std::move(tree);
        return;
    }
    // The allocation comes before any change, so a throw leaves the old entries in place.
    WriteBlock(::operator new(bytes), sorted, count, false);
}

void AttributeMap::MoveToTree() {
    // Built apart and put in place whole, so that running out of memory for
    // the nodes leaves the block as it was.
    auto tree = std::make_unique<Tree>();
    // entryTree is still null here, so this loop walks the block.
    for (const auto& attribute : *this) {
        tree->emplace_hint(tree->end(), QorString(attribute.first), QorString(attribute.second));
    }
    clear();
    entryTree = std::move(tree);
}

}  // namespace qor
