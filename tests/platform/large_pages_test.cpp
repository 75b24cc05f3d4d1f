// SPDX-License-Identifier: MIT
// The large-page hint changes nothing a program can see: a block keeps what
// was written to it and takes more, whatever its size, alignment or place.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "platform/memory/large_pages.h"

namespace qor::platform {
namespace {

TEST(LargePages, AdvisedBlocksKeepTheirContent) {
    constexpr size_t MIB = size_t(1) << 20;
    // From empty and tiny to several whole 2 MiB pages, at odd offsets into
    // a heap block so that none starts or ends on a page.
    for (size_t bytes : {size_t(0), size_t(1), size_t(4095), 4 * MIB - 1, 4 * MIB, 9 * MIB + 123}) {
        for (size_t offset : {size_t(0), size_t(1), size_t(4096 + 7)}) {
            // Left unfilled, so that most of a large block's pages are
            // fresh when the hint comes.
            const size_t size = bytes + offset + 1;
            std::unique_ptr<uint8_t[]> block(new uint8_t[size]);
            for (size_t i = 0; i < size; i += 65537) block[i] = uint8_t(i / 65537 + 1);
            AdviseLargePages(block.get() + offset, bytes);
            for (size_t i = 0; i < size; i += 65537) {
                ASSERT_EQ(block[i], uint8_t(i / 65537 + 1)) << bytes << " at " << offset;
            }
            for (size_t i = 500; i < size; i += 997) block[i] = 0x5A;
            for (size_t i = 500; i < size; i += 997) ASSERT_EQ(block[i], 0x5A) << bytes << " at " << offset;
        }
    }
    AdviseLargePages(nullptr, 64 * MIB);
}

}  // namespace
}  // namespace qor::platform
