// SPDX-License-Identifier: MIT
// An element's name and its list of children. Both hold their storage
// either on the heap, owned, or in the block a load made the element in,
// borrowed from it: the block lives as long as the element does. An edit
// that needs more room moves the storage to the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "QorXmlObj.h"

namespace qor {

class ElementName {
public:
    using View = std::basic_string_view<QorChar>;

    ElementName() = default;
    ~ElementName() { FreeOwned(); }
    ElementName(const ElementName&) = delete;
    ElementName& operator=(const ElementName&) = delete;

    size_t size() const { return unitCount & SIZE_MASK; }
    bool empty() const { return size() == 0; }
    const QorChar* data() const { return units; }
    const QorChar* c_str() const { return units; }
    operator View() const { return View(units, size()); }
    const QorChar* begin() const { return units; }
    const QorChar* end() const { return units + size(); }

    // A copy of the n units at text, on the heap. May throw std::bad_alloc,
    // and then the name is as it was.
    void assign(const QorChar* text, size_t n) {
        QorChar* copy = nullptr;
        if (n > 0) {
            copy = new QorChar[n + 1];
            std::memcpy(copy, text, n * sizeof(QorChar));
            copy[n] = 0;
        }
        FreeOwned();
        units = copy != nullptr ? copy : EmptyText();
        unitCount = n | (copy != nullptr ? OWNED : 0);
    }
    ElementName& operator=(const QorChar* text) {
        assign(text, std::char_traits<QorChar>::length(text));
        return *this;
    }
    ElementName& operator=(View text) {
        assign(text.data(), text.size());
        return *this;
    }
    // The n units at text (zero-terminated) held elsewhere, for as long as
    // the element lives.
    void Borrow(const QorChar* text, size_t n) {
        FreeOwned();
        units = n > 0 ? text : EmptyText();
        unitCount = n;
    }
    // Borrow for a name that holds nothing of its own (a new element's).
    void BorrowIntoUnowned(const QorChar* text, size_t n) {
        units = text;
        unitCount = n;
    }
    void clear() {
        FreeOwned();
        units = EmptyText();
        unitCount = 0;
    }
    void swap(ElementName& other) {
        std::swap(units, other.units);
        std::swap(unitCount, other.unitCount);
    }

private:
    static constexpr uint64_t OWNED = uint64_t(1) << 63;
    static constexpr uint64_t SIZE_MASK = OWNED - 1;
    static const QorChar* EmptyText() {
        static const QorChar empty[1] = {0};
        return empty;
    }
    void FreeOwned() {
        if ((unitCount & OWNED) != 0) delete[] const_cast<QorChar*>(units);
    }

    const QorChar* units = EmptyText();
    uint64_t unitCount = 0;  // with OWNED when units is the name's own
};

inline bool operator==(const ElementName& a, ElementName::View b) { return ElementName::View(a) == b; }
inline bool operator==(ElementName::View a, const ElementName& b) { return a == ElementName::View(b); }
inline bool operator==(const ElementName& a, const ElementName& b) {
    return ElementName::View(a) == ElementName::View(b);
}
inline bool operator!=(const ElementName& a, ElementName::View b) { return !(a == b); }

// The children, each entry holding one reference (released by whoever
// empties the list, not by the list itself). Two words: the room of a list
// of its own lies in front of its entries.
class ChildList {
public:
    ChildList() = default;
    ~ChildList() { FreeOwned(); }
    ChildList(const ChildList&) = delete;
    ChildList& operator=(const ChildList&) = delete;

    size_t size() const { return entryCount & SIZE_MASK; }
    bool empty() const { return size() == 0; }
    size_t capacity() const { return Owned() ? reinterpret_cast<const size_t*>(entries)[-1] : size(); }
    IQorXMLObject* operator[](size_t i) const { return entries[i]; }
    IQorXMLObject*& operator[](size_t i) { return entries[i]; }
    IQorXMLObject* const* begin() const { return entries; }
    IQorXMLObject* const* end() const { return entries + size(); }
    IQorXMLObject** data() { return entries; }

    // Room for n entries in all; may throw std::bad_alloc, leaving the
    // list as it was.
    void reserve(size_t n) {
        if (n <= capacity() && Owned()) return;
        if (n <= size()) return;
        if (n > SIZE_MAX / sizeof(IQorXMLObject*) / 2) throw std::bad_alloc();
        auto* room = static_cast<size_t*>(::operator new((n + 1) * sizeof(IQorXMLObject*)));
        room[0] = n;
        auto** grown = reinterpret_cast<IQorXMLObject**>(room + 1);
        const size_t count = size();
        if (count > 0) std::memcpy(grown, entries, count * sizeof(IQorXMLObject*));
        FreeOwned();
        entries = grown;
        entryCount = count | OWNED;
    }
    // May throw std::bad_alloc, leaving the list as it was.
    void push_back(IQorXMLObject* child) {
        const size_t count = size();
        // A borrowed list is exactly full: its first new entry moves it.
        if (count == capacity()) reserve(count < 4 ? 4 : count + count / 2);
        entries[count] = child;
        ++entryCount;
    }
    // Only ever shrinks.
    void resize(size_t n) {
        if (n < size()) entryCount = n | (entryCount & OWNED);
    }
    void clear() { entryCount &= OWNED; }
    void swap(ChildList& other) {
        std::swap(entries, other.entries);
        std::swap(entryCount, other.entryCount);
    }
    // The count entries at items, held elsewhere for as long as the element
    // lives, in place of the list's own.
    void Borrow(IQorXMLObject** items, size_t count) {
        FreeOwned();
        entries = items;
        entryCount = count;
    }
    // Borrow for a list that holds nothing of its own (a new element's).
    void BorrowIntoUnowned(IQorXMLObject** items, size_t count) {
        entries = items;
        entryCount = count;
    }

private:
    static constexpr size_t OWNED = size_t(1) << (sizeof(size_t) * 8 - 1);
    static constexpr size_t SIZE_MASK = OWNED - 1;
    bool Owned() const { return (entryCount & OWNED) != 0; }
    void FreeOwned() {
        if (Owned()) ::operator delete(reinterpret_cast<size_t*>(entries) - 1);
        entryCount &= SIZE_MASK;
    }

    IQorXMLObject** entries = nullptr;
    size_t entryCount = 0;  // with OWNED when entries is the list's own
};

}  // namespace qor
