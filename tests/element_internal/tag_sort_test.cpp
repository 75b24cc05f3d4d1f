// SPDX-License-Identifier: MIT
// The byte pass's attribute order: the key sort gives what a plain sort
// gives at every count, and name keys order names as their bytes do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "element/tag_sort.h"

namespace qor {
namespace {

TEST(TagSort, SortsEveryCountOfDistinctKeysAndTellsTies) {
    std::mt19937_64 random(11);
    for (size_t count = 0; count <= 16; ++count) {
        for (int round = 0; round < 200; ++round) {
            uint64_t keys[16];
            for (size_t i = 0; i < 16; ++i) keys[i] = strict::PADDING_KEYS[i];
            // Few distinct high parts, so that keys often tie there and the
            // low byte (the index, as the pass packs it) decides; from none
            // to all of them tied.
            const uint64_t parts = round % 2 == 0 ? 4 : 64;
            for (size_t i = 0; i < count; ++i) keys[i] = (random() % parts) << 56 | i;
            std::vector<uint64_t> expected(keys, keys + count);
            std::sort(expected.begin(), expected.end());
            bool tied = false;
            for (size_t i = 1; i < count; ++i) tied = tied || (expected[i] >> 8) == (expected[i - 1] >> 8);
            ASSERT_EQ(strict::SortPacked(keys, count), tied) << "count " << count;
            ASSERT_EQ(std::vector<uint64_t>(keys, keys + count), expected) << "count " << count;
        }
    }
}

TEST(TagSort, NameKeysOrderNamesAsTheirFirstEightBytes) {
    const std::vector<std::string> names = {"a", "ab", "abcdefg", "abcdefgh", "abcdefghij", "b", "Z", "_x", "a:b"};
    for (const std::string& a : names) {
        for (const std::string& b : names) {
            // Read from a padded copy, as the pass reads within its text.
            const std::string pa = a + std::string(16, '\0');
            const std::string pb = b + std::string(16, '\0');
            const auto* ua = reinterpret_cast<const unsigned char*>(pa.data());
            const auto* ub = reinterpret_cast<const unsigned char*>(pb.data());
            bool wide = true;
            const uint64_t ka = strict::NameKey(ua, a.size(), true, wide);
            EXPECT_FALSE(wide);
            EXPECT_EQ(ka, strict::NameKey(ua, a.size(), false, wide)) << a;
            const uint64_t kb = strict::NameKey(ub, b.size(), true, wide);
            const std::string a8 = a.substr(0, 8), b8 = b.substr(0, 8);
            EXPECT_EQ(ka < kb, a8 < b8) << a << " " << b;
            EXPECT_EQ(ka == kb, a8 == b8) << a << " " << b;
        }
    }
    bool wide = false;
    const unsigned char high[] = "abcdefgh\xC3\xA9\0\0\0\0\0\0\0\0";
    strict::NameKey(high, 10, true, wide);
    EXPECT_TRUE(wide);  // a byte above 0x7F past the key's eight
}

}  // namespace
}  // namespace qor
