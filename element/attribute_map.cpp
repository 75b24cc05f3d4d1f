#include "element/attribute_map.h"

#include <algorithm>

namespace qor {

namespace {

using Name = std::basic_string_view<QorChar>;

}  // namespace

AttributeMap::const_iterator AttributeMap::begin() const {
    return tree_ != nullptr ? const_iterator(tree_->cbegin()) : const_iterator(flat_.data());
}

AttributeMap::const_iterator AttributeMap::end() const {
    return tree_ != nullptr ? const_iterator(tree_->cend())
                            : const_iterator(flat_.data() + flat_.size());
}

std::vector<AttributeMap::Entry>::const_iterator AttributeMap::LowerBound(Name name) const {
    return std::lower_bound(flat_.begin(), flat_.end(), name,
                            [](const Entry& entry, Name key) { return entry.first.compare(key) < 0; });
}

AttributeMap::const_iterator AttributeMap::find(const QorChar* name) const {
    const Name key(name);
    if (tree_ != nullptr) return const_iterator(tree_->find(key));
    auto found = LowerBound(key);
    if (found == flat_.end() || found->first.compare(key) != 0) return end();
    return const_iterator(&*found);
}

QorString& AttributeMap::operator[](const QorChar* name) {
    const Name key(name);
    if (tree_ == nullptr) {
        const auto found = LowerBound(key);
        if (found != flat_.end() && found->first.compare(key) == 0) {
            return flat_[size_t(found - flat_.begin())].second;
        }
        if (flat_.size() < FLAT_LIMIT) {
            // The pair is made first: should the array then fail to grow,
            // it is as it was (moving entries does not throw).
            Entry entry{QorString(key), QorString()};
            return flat_.insert(found, std::move(entry))->second;
        }
        MoveToTree();
    }
    auto found = tree_->lower_bound(key);
    if (found != tree_->end() && found->first.compare(key) == 0) return found->second;
    return tree_->emplace_hint(found, QorString(key), QorString())->second;
}

void AttributeMap::erase(const QorString& name) {
    if (tree_ != nullptr) {
        tree_->erase(name);
        return;
    }
    const auto found = LowerBound(name);
    if (found != flat_.end() && found->first == name) flat_.erase(found);
}

void AttributeMap::clear() {
    std::vector<Entry>().swap(flat_);
    tree_.reset();
}

void AttributeMap::swap(AttributeMap& other) {
    flat_.swap(other.flat_);
    tree_.swap(other.tree_);
}

void AttributeMap::AdoptSorted(std::vector<Entry>& entries) {
    if (entries.size() <= FLAT_LIMIT) {
        flat_.swap(entries);
        return;
    }
    auto tree = std::make_unique<Tree>();
    for (Entry& entry : entries) {
        tree->emplace_hint(tree->end(), std::move(entry.first), std::move(entry.second));
    }
    tree_ = std::move(tree);
    entries.clear();
}

void AttributeMap::MoveToTree() {
    // Built apart and swapped in, so that no memory for the nodes leaves
    // the array as it was.
    auto tree = std::make_unique<Tree>();
    for (const Entry& entry : flat_) tree->emplace_hint(tree->end(), entry.first, entry.second);
    tree_ = std::move(tree);
    std::vector<Entry>().swap(flat_);
}

}  // namespace qor
