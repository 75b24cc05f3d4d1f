// SPDX-License-Identifier: MIT
// How the strict loader's byte pass puts a tag's ASCII attribute names in
// order: a key of each name's first eight bytes, and a sort of up to
// sixteen such keys packed with their indexes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qor::strict {

// For each length n below Count, the mask of a key's first min(n, most)
// bytes, highest first.
template <size_t Count>
constexpr std::array<uint64_t, Count> FirstBytesMasks(size_t most) {
    std::array<uint64_t, Count> masks{};
    for (size_t n = 1; n < Count; ++n) {
        const size_t bytes = n < most ? n : most;
        masks[n] = bytes >= 8 ? ~uint64_t(0) : ~(~uint64_t(0) >> (8 * bytes));
    }
    return masks;
}

// The part of an attribute name's key that its bytes give, for each length
// up to 16: its first seven bytes at most, highest first (the low byte is
// the name's place in its tag).
inline constexpr auto NAME_KEY_BYTES = FirstBytesMasks<17>(7);

// a and b in order, without a branch on it.
inline void OrderPair(uint64_t& a, uint64_t& b) {
    const uint64_t low = a < b ? a : b;
    const uint64_t high = a < b ? b : a;
    a = low;
    b = high;
}

// A key above every key of an ASCII name (whose bytes are all below 0x80),
// different from the others in more than its low byte: what the keys past
// a tag's own hold for SortFour and SortEight.
constexpr uint64_t PaddingKey(size_t i) {
    return 0x7FFFFFFFFFFFFF00u - (uint64_t(i) << 8);
}
inline constexpr uint64_t PADDING_KEYS[16] = {
    PaddingKey(0),  PaddingKey(1),  PaddingKey(2),  PaddingKey(3), PaddingKey(4),  PaddingKey(5),
    PaddingKey(6),  PaddingKey(7),  PaddingKey(8),  PaddingKey(9), PaddingKey(10), PaddingKey(11),
    PaddingKey(12), PaddingKey(13), PaddingKey(14), PaddingKey(15)};
// Marks the key of a name that is not ASCII; it sorts above every padding.
constexpr uint64_t WIDE_KEY = uint64_t(1) << 63;

#if defined(__GNUC__)
#define QOR_SORT_INLINE inline __attribute__((always_inline))
#else
#define QOR_SORT_INLINE inline
#endif

// Whether two neighbours of the sorted keys k0 to k3 differ in their low
// byte alone.
QOR_SORT_INLINE bool TiedNeighbours(uint64_t k0, uint64_t k1, uint64_t k2, uint64_t k3) {
    return ((k1 ^ k0) <= 0xFF) | ((k2 ^ k1) <= 0xFF) | ((k3 ^ k2) <= 0xFF);
}

// Each sorts distinct keys in ascending order and tells whether two of them
// differ in their low byte alone. SortFour and SortEight sort four and
// eight keys through a fixed network of pairs, whose order no branch
// depends on (a tag's keys are followed by PADDING_KEYS); SortMany (at
// most 16) takes each key's place as the count of keys below it. Inline,
// so that the keys stay in registers.
QOR_SORT_INLINE bool SortFour(uint64_t* keys) {
    uint64_t k0 = keys[0], k1 = keys[1], k2 = keys[2], k3 = keys[3];
    OrderPair(k0, k1);
    OrderPair(k2, k3);
    OrderPair(k0, k2);
    OrderPair(k1, k3);
    OrderPair(k1, k2);
    keys[0] = k0;
    keys[1] = k1;
    keys[2] = k2;
    keys[3] = k3;
    return TiedNeighbours(k0, k1, k2, k3);
}

QOR_SORT_INLINE bool SortEight(uint64_t* keys) {
    uint64_t k[8];
    std::memcpy(k, keys, sizeof(k));
    OrderPair(k[0], k[2]);
    OrderPair(k[1], k[3]);
    OrderPair(k[4], k[6]);
    OrderPair(k[5], k[7]);
    OrderPair(k[0], k[4]);
    OrderPair(k[1], k[5]);
    OrderPair(k[2], k[6]);
    OrderPair(k[3], k[7]);
    OrderPair(k[0], k[1]);
    OrderPair(k[2], k[3]);
    OrderPair(k[4], k[5]);
    OrderPair(k[6], k[7]);
    OrderPair(k[2], k[4]);
    OrderPair(k[3], k[5]);
    OrderPair(k[1], k[4]);
    OrderPair(k[3], k[6]);
    OrderPair(k[1], k[2]);
    OrderPair(k[3], k[4]);
    OrderPair(k[5], k[6]);
    std::memcpy(keys, k, sizeof(k));
    // Every test is made, with no branch between them.
    return (unsigned(TiedNeighbours(k[0], k[1], k[2], k[3])) | unsigned(TiedNeighbours(k[3], k[4], k[5], k[6])) |
            unsigned((k[7] ^ k[6]) <= 0xFF)) != 0;
}

inline bool SortMany(uint64_t* keys, size_t count) {
    uint64_t unsorted[16];
    std::memcpy(unsorted, keys, count * sizeof(uint64_t));
    for (size_t i = 0; i < count; ++i) {
        size_t place = 0;
        for (size_t j = 0; j < count; ++j) place += size_t(unsorted[j] < unsorted[i]);
        keys[place] = unsorted[i];
    }
    bool tied = false;
    for (size_t i = 1; i < count; ++i) tied |= (keys[i] ^ keys[i - 1]) <= 0xFF;
    return tied;
}

// The count keys at keys (room for 16; up to 8 followed by PADDING_KEYS
// up to the eighth) by whichever of the three fits.
inline bool SortPacked(uint64_t* keys, size_t count) {
    if (count <= 4) return SortFour(keys);
    if (count <= 8) return SortEight(keys);
    return SortMany(keys, count);
}

// The sort key of an ASCII name: its first eight bytes, the first one
// highest, a missing one as 0 (which no name holds, so a shorter name
// comes first); wide when a byte of the name is above 0x7F.
inline uint64_t NameKey(const unsigned char* name, size_t n, bool roomy, bool& wide) {
    uint64_t key = 0;
    if (roomy) {
        // The first n bytes of eight, highest first.
        static constexpr auto KEPT = FirstBytesMasks<9>(8);
        std::memcpy(&key, name, 8);
        key = __builtin_bswap64(key) & KEPT[n < 8 ? n : 8];
    } else {
        for (size_t i = 0; i < n && i < 8; ++i) key |= uint64_t(name[i]) << (56 - 8 * i);
    }
    uint64_t high = key & 0x8080808080808080u;
    for (size_t i = 8; i < n; ++i) high |= name[i] & 0x80u;
    wide = high != 0;
    return key;
}

}  // namespace qor::strict
