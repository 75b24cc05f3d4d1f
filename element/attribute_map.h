// The attributes of one element: unique names in QorString's order (unit by
// unit), each with its value.
//
// Most elements have a handful of attributes, and a map node per attribute
// costs more than the attribute itself: memory, an allocation to make it
// and one to free it. Up to FLAT_LIMIT names are therefore kept in one
// sorted array, searched by halving. An element that grows beyond that
// (a host may set a million attributes on one element, in any order) moves
// them into a balanced tree once, so that every insertion stays logarithmic.
// Both keep the same order, and iteration gives the same pairs either way.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "QorXmlObj.h"

namespace qor {

class AttributeMap {
public:
    using Entry = std::pair<QorString, QorString>;
    using Tree = std::map<QorString, QorString, std::less<>>;
    static constexpr size_t FLAT_LIMIT = 32;

    // An attribute as iteration shows it: its name and its value.
    struct Ref {
        const QorString& first;
        const QorString& second;
    };

    class const_iterator {
    public:
        Ref operator*() const {
            return inTree_ ? Ref{tree_->first, tree_->second} : Ref{flat_->first, flat_->second};
        }
        // For found->second.
        struct Arrow {
            Ref ref;
            const Ref* operator->() const { return &ref; }
        };
        Arrow operator->() const { return Arrow{**this}; }
        const_iterator& operator++() {
            if (inTree_) {
                ++tree_;
            } else {
                ++flat_;
            }
            return *this;
        }
        bool operator==(const const_iterator& other) const {
            return inTree_ ? tree_ == other.tree_ : flat_ == other.flat_;
        }
        bool operator!=(const const_iterator& other) const { return !(*this == other); }

    private:
        friend class AttributeMap;
        explicit const_iterator(const Entry* flat) : flat_(flat) {}
        explicit const_iterator(Tree::const_iterator tree) : tree_(tree), inTree_(true) {}
        const Entry* flat_ = nullptr;
        Tree::const_iterator tree_{};
        bool inTree_ = false;
    };

    AttributeMap() = default;
    AttributeMap(const AttributeMap&) = delete;
    AttributeMap& operator=(const AttributeMap&) = delete;

    const_iterator begin() const;
    const_iterator end() const;
    size_t size() const { return tree_ != nullptr ? tree_->size() : flat_.size(); }
    bool empty() const { return size() == 0; }

    const_iterator find(const QorChar* name) const;
    // The value stored under name, created empty when absent. May throw
    // std::bad_alloc, and then nothing has changed.
    QorString& operator[](const QorChar* name);
    // Removes the entry of name, if there is one. Does not throw.
    void erase(const QorString& name);
    // Removes every entry and frees their storage.
    void clear();
    void swap(AttributeMap& other);

    // For a loader: the attributes become `entries`, which hold each name
    // once and are sorted by name; the map must be empty. `entries` is left
    // empty. May throw std::bad_alloc, and then the map stays empty.
    void AdoptSorted(std::vector<Entry>& entries);

private:
    // The array's first entry whose name is not below name.
    std::vector<Entry>::const_iterator LowerBound(std::basic_string_view<QorChar> name) const;
    void MoveToTree();

    // Once there is a tree it holds every entry and flat_ none. It lives in
    // a block of its own, so that the many elements without one do not
    // carry its header.
    std::vector<Entry> flat_;
    std::unique_ptr<Tree> tree_;
};

}  // namespace qor
