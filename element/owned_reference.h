// SPDX-License-Identifier: MIT
// One reference to an element, released when the holder ends unless it was
// handed on with release(): the loaders keep every element they are still
// building in one of these, so that a failure at any point drops them.
#pragma once

#include <utility>

namespace qor {

template <class Element>
class COwnedReference {
public:
    COwnedReference() = default;
    // Takes over the reference the caller holds to element (or null).
    explicit COwnedReference(Element* element) : element_(element) {}
    ~COwnedReference() { reset(); }
    COwnedReference(COwnedReference&& other) noexcept : element_(other.release()) {}
    COwnedReference& operator=(COwnedReference&& other) noexcept {
        if (this != &other) {
            reset();
            element_ = other.release();
        }
        return *this;
    }
    COwnedReference(const COwnedReference&) = delete;
    COwnedReference& operator=(const COwnedReference&) = delete;

    Element* get() const { return element_; }
    Element* operator->() const { return element_; }
    Element& operator*() const { return *element_; }
    explicit operator bool() const { return element_ != nullptr; }

    // Hands the reference on: the holder is empty afterwards.
    Element* release() { return std::exchange(element_, nullptr); }
    // Drops the reference held, if any.
    void reset() {
        if (Element* element = release()) element->Release();
    }

private:
    Element* element_ = nullptr;
};

}  // namespace qor
