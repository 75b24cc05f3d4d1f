// SPDX-License-Identifier: MIT
// A table-driven code page decodes the same whether the destination has
// exactly the units counted or a unit for every byte (the file reader's one
// pass), for lead bytes anywhere: at the end, before a zero, in pairs.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/codepages/code_page_conversion.h"

namespace qor::platform {
namespace {

TEST(TableDecodeRoom, ExactAndByteCountRoomGiveTheSameUnits) {
    std::mt19937 random(3);
    for (uint32_t codePage : {932u, 936u, 949u, 950u, 1252u, 1251u, 20932u}) {
        for (int round = 0; round < 300; ++round) {
            std::string bytes(size_t(random() % 40), '\0');
            for (char& byte : bytes) byte = char(random() % 4 == 0 ? random() % 0x80 : 0x80 + random() % 0x80);
            const int length = int(bytes.size());
            if (length == 0) continue;
            const int counted = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
            if (counted == 0) continue;  // no such code page here
            std::vector<WideChar> exact(static_cast<size_t>(counted));
            std::vector<WideChar> wide(static_cast<size_t>(length) + 1);
            ASSERT_EQ(MultiByteToWideChar(codePage, 0, bytes.data(), length, exact.data(), counted), counted);
            ASSERT_EQ(MultiByteToWideChar(codePage, 0, bytes.data(), length, wide.data(), length), counted)
                << codePage;
            wide.resize(size_t(counted));
            EXPECT_EQ(wide, exact) << codePage;
        }
    }
}

}  // namespace
}  // namespace qor::platform
