// SPDX-License-Identifier: MIT
// What the strict loader's pass keeps while it walks a text: the elements
// made that wait for their parent, and the attribute ranges of the tags
// read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "element/element_object.h"
#include "element/owned_reference.h"

namespace qor::strict {

// Completed elements that wait for their parent, each holding its creation
// reference until the parent takes it; what is left is released.
class CPendingChildren {
public:
    CPendingChildren() = default;
    CPendingChildren(const CPendingChildren&) = delete;
    CPendingChildren& operator=(const CPendingChildren&) = delete;
    ~CPendingChildren() {
        for (IQorXMLObject* child : held) child->Release();
    }

    size_t size() const { return held.size(); }
    IQorXMLObject* const* from(size_t first) const { return held.data() + first; }
    // Takes over the reference to element once it is on the stack.
    void Push(COwnedReference<CImplQorXMLObject>& element) {
        held.push_back(element.get());
        element.release();
    }
    // The entries from first on have been taken by a parent.
    void HandOver(size_t first) { held.resize(first); }
    // The entries end with their blocks, all at once, without a release.
    void Abandon() { held.clear(); }

private:
    std::vector<IQorXMLObject*> held;
};

// An attribute of a tag of the usual shape, as units of the text.
template <class Unit>
struct AttributeRange {
    const Unit* name;
    const Unit* nameEnd;
    const Unit* value;
    const Unit* valueEnd;
    // The byte pass only: the name's sort key (NameKey) with the range's
    // place in its tag in the low byte, and WIDE_KEY when the name is not
    // ASCII.
    uint64_t key;
    bool hasReference;  // the value holds a "&"
    bool wideValue;     // the value holds a byte above 0x7F (the byte pass only)
};

// The ranges of one tag, where a list holds them.
template <class Unit>
struct RangeSpan {
    const AttributeRange<Unit>* first;
    size_t count;

    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const AttributeRange<Unit>* data() const { return first; }
    const AttributeRange<Unit>* begin() const { return first; }
    const AttributeRange<Unit>* end() const { return first + count; }
    const AttributeRange<Unit>& back() const { return first[count - 1]; }
};

// A tag's attribute ranges, kept from one tag to the next: adding one is a
// few stores, where a vector's insertion was a call of its own per range.
// Past the ranges lie SPARE more (of earlier tags, or empty ones), so that
// a reader may take a fixed number of them.
template <class Unit>
class CRangeList {
public:
    using Range = AttributeRange<Unit>;
    static constexpr size_t SPARE = 16;

    size_t size() const { return used; }
    bool empty() const { return used == 0; }
    const Range* data() const { return held.get(); }
    const Range* begin() const { return held.get(); }
    const Range* end() const { return held.get() + used; }
    const Range& back() const { return held[used - 1]; }
    // For a reader that keeps the count in a register while it adds a
    // tag's ranges: range i of the tag; Close(n) then makes the n of them
    // the list.
    void Put(size_t i, const Range& range) {
        if (i == room) {
            used = i;
            Grow();
        }
        held[i] = range;
    }
    void Close(size_t n) { used = n; }
    void append(const Range* from, size_t n) {
        while (room - used < n) Grow();
        std::copy(from, from + n, held.get() + used);
        used += n;
    }
    void resize(size_t n) { used = n; }  // n at most size()
    RangeSpan<Unit> From(size_t first) const { return {held.get() + first, used - first}; }

private:
    void Grow() {
        const size_t capacity = room * 2 + SPARE;
        std::unique_ptr<Range[]> items(new Range[capacity + SPARE]());
        std::copy(begin(), end(), items.get());
        held = std::move(items);
        room = capacity;
    }

    std::unique_ptr<Range[]> held;
    size_t used = 0;
    size_t room = 0;  // ranges it holds before its SPARE ones
};

}  // namespace qor::strict
