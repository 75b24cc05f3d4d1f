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
    explicit COwnedReference(Element* element) : heldElement(element) {}
    ~COwnedReference() { reset(); }
    COwnedReference(COwnedReference&& other) noexcept : heldElement(other.release()) {}
    COwnedReference& operator=(COwnedReference&& other) noexcept {
        if (this != &other) {
            reset();
            heldElement = other.release();
        }
        return *this;
    }
    COwnedReference(const COwnedReference&) = delete;
    COwnedReference& operator=(const COwnedReference&) = delete;

    Element* get() const { return heldElement; }
    Element* operator->() const { return heldElement; }
    Element& operator*() const { return *heldElement; }
    explicit operator bool() const { return heldElement != nullptr; }

    // Hands the reference on: the holder is empty afterwards.
    Element* release() { return std::exchange(heldElement, nullptr); }
    // Drops the reference held, if any.
    void reset() {
        if (Element* element = release()) element->Release();
    }

private:
    Element* heldElement = nullptr;
};

}  // namespace qor
