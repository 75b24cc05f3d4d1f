// SPDX-License-Identifier: MIT
// A buffer for plain text or key material: zero-filled when made, wiped
// before its memory goes back to the heap.
#pragma once

#include <cstddef>
#include <vector>

namespace qor {

// Overwrites size bytes in a way the compiler may not drop.
void WipeMemory(void* data, size_t size);

template <class T>
class CSecretBuffer {
public:
    CSecretBuffer() = default;
    explicit CSecretBuffer(size_t count) : items(count) {}
    CSecretBuffer(const CSecretBuffer&) = delete;
    CSecretBuffer& operator=(const CSecretBuffer&) = delete;
    ~CSecretBuffer() { Wipe(); }

    // Drops the old contents (wiped) and holds count zero items.
    void Reset(size_t count) {
        Wipe();
        std::vector<T>().swap(items);
        items.resize(count);
    }

    T* data() { return items.data(); }
    const T* data() const { return items.data(); }
    size_t size() const { return items.size(); }

private:
    void Wipe() {
        if (!items.empty()) WipeMemory(items.data(), items.size() * sizeof(T));
    }

    std::vector<T> items;
};

}  // namespace qor
