// SPDX-License-Identifier: MIT
// The vector searches of the strict loader give what the unit-by-unit ones
// give, at every length, offset and position of the unit sought.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "element/unit_scan.h"

namespace qor {
namespace {

template <class Unit>
void ExpectSearchesAgree() {
    std::mt19937 random(7);
    const Unit alphabet[] = {Unit('a'), Unit('<'), Unit('"'), Unit('&'), Unit(0x80), Unit(0)};
    for (size_t length = 0; length < 70; ++length) {
        for (int round = 0; round < 40; ++round) {
            std::vector<Unit> units(length + 1);
            // Mostly one unit, so that a match lies anywhere or nowhere.
            for (Unit& unit : units) unit = random() % 8 == 0 ? alphabet[random() % 6] : Unit('a');
            const Unit* begin = units.data() + (length > 0 ? random() % 3 % (length + 1) : 0);
            const Unit* end = units.data() + length;
            for (Unit a : alphabet) {
                for (Unit b : {Unit('<'), Unit('"'), a}) {
#if QOR_UNIT_SCAN_SSE2
                    ASSERT_EQ(scan::FindEitherVector(begin, end, a, b), scan::FindEitherScalar(begin, end, a, b));
#endif
                    ASSERT_EQ(scan::FindEither(begin, end, a, b), scan::FindEitherScalar(begin, end, a, b));
                }
#if QOR_UNIT_SCAN_SSE2
                ASSERT_EQ(scan::HoldsVector(begin, end, a), scan::HoldsScalar(begin, end, a));
#endif
                ASSERT_EQ(scan::Holds(begin, end, a), scan::HoldsScalar(begin, end, a));
            }
        }
    }
}

TEST(UnitScan, VectorSearchesAgreeWithTheScalarOnes) {
    ExpectSearchesAgree<unsigned char>();
    ExpectSearchesAgree<WideChar>();
}

TEST(UnitScan, WideningStopsAtTheFirstByteAboveAscii) {
    std::mt19937 random(11);
    for (size_t length = 0; length < 70; ++length) {
        for (int round = 0; round < 40; ++round) {
            // 16 readable bytes past every run, as the loader has them.
            std::vector<unsigned char> bytes(length + 16);
            for (unsigned char& byte : bytes) byte = random() % 12 == 0 ? 0xC3 : 'a' + random() % 26;
            std::vector<WideChar> scalar(length + 16), vector(length + 16);
            const size_t expected = scan::WidenAsciiScalar(bytes.data(), length, scalar.data());
            const size_t got = scan::WidenAscii(bytes.data(), length, bytes.data() + bytes.size(), vector.data());
            ASSERT_EQ(got, expected);
            for (size_t i = 0; i < got; ++i) ASSERT_EQ(vector[i], scalar[i]);
#if QOR_UNIT_SCAN_SSE2
            ASSERT_EQ(scan::WidenAsciiVector(bytes.data(), length, vector.data()), expected);
#endif
        }
    }
}

}  // namespace
}  // namespace qor
