// SPDX-License-Identifier: MIT
// Hex digits of the encrypted form, written strictly and read leniently.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "crypto/hex_text.h"
#include "runtime/number_text.h"
#include "runtime/wide_string.h"

namespace qor {
namespace {

// Checks WriteHexDigits and HexToBytes, first against fixed rows and then over their whole input
// range. The writer is compared with snprintf for all 256 byte values. The reader is compared with
// ReadInteger in base 16 for all 65536 pairs, so signs, blanks and stray characters must give the
// same byte in both. The last tests cover pair order and the arguments that HexToBytes refuses.
TEST(HexText, WritesTwoUpperCaseDigitsPerByteHighFirst) {
    const unsigned char bytes[] = {0x00, 0x0F, 0xA5, 0xFF, 0x3C};
    char text[11] = {};
    WriteHexDigits(bytes, sizeof(bytes), text);
    EXPECT_STREQ("000FA5FF3C", text);
    // Every byte, against the C library's own upper-case digits.
    unsigned char all[256];
    for (int b = 0; b < 256; ++b) all[b] = static_cast<unsigned char>(b);
    std::string digits(512, '\0');
    WriteHexDigits(all, 256, &digits[0]);
    for (int b = 0; b < 256; ++b) {
        char expected[3];
        std::snprintf(expected, sizeof expected, "%02X", b);
        ASSERT_EQ(digits.substr(2 * size_t(b), 2), expected) << b;
    }
}

TEST(HexText, ReadsEachPairWithTheStringToLongRules) {
    struct Row {
        const char* pair;
        unsigned char expected;
        const char* note;
    };
    const Row rows[] = {
        {"1f", 0x1F, "lower case"},
        {"C3", 0xC3, "upper case"},
        {"00", 0x00, "zero"},
        {"-1", 0xFF, "a sign: -1 keeps its low 8 bits"},
        {"-F", 0xF1, "-15"},
        {"+A", 0x0A, "plus sign"},
        {" 7", 0x07, "leading space"},
        {"\tB", 0x0B, "leading tab"},
        {"A?", 0x0A, "stops at the first non-digit"},
        {"?A", 0x00, "no leading digit"},
        {"zz", 0x00, "no digit at all"},
        {"0x", 0x00, "a prefix with no digit after it"},
        {"- ", 0x00, "a sign alone"},
        {"\xC3\xA9", 0x00, "bytes outside ASCII"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // No row expects 0x55, so a call that returned true without storing a byte would fail
        // here.
        unsigned char byte = 0x55;
        ASSERT_TRUE(HexToBytes(&byte, 1, row.pair, 2));
        EXPECT_EQ(row.expected, byte);
    }
}

TEST(HexText, ReadsEveryPairOfBytesAsTheStringToLongReaderDoes) {
    // The reader of any pair, digits or not, is ReadInteger in base 16
    // keeping the low 8 bits; a short cut for digits must not differ.
    for (unsigned first = 0; first < 256; ++first) {
        for (unsigned second = 0; second < 256; ++second) {
            const char pair[2] = {static_cast<char>(first), static_cast<char>(second)};
            // Widening from the unsigned value keeps 0x80 to 0xFF as 128 to 255; going through a
            // signed char would turn them into other characters.
            const WideChar wide[2] = {static_cast<WideChar>(first), static_cast<WideChar>(second)};
            // For "-F" the reader gives -15, whose low 8 bits are 0xF1.
            const unsigned char expected = static_cast<unsigned char>(
                static_cast<uint64_t>(ReadInteger(wide, 2, 16, INT32_MIN, INT32_MAX)) & 0xFF);
            unsigned char byte = 0x55;
            ASSERT_TRUE(HexToBytes(&byte, 1, pair, 2));
            ASSERT_EQ(expected, byte) << "pair " << first << " " << second;
        }
    }
}

TEST(HexText, ReadsPairsInOrderIntoTheDestination) {
    // The last pair is a sign and a digit, so "-1" gives 0xFF just as "ff" does.
    const char* text = "00ffA5-1";
    std::vector<unsigned char> bytes(4);
    ASSERT_TRUE(HexToBytes(bytes.data(), bytes.size(), text, std::strlen(text)));
    EXPECT_EQ((std::vector<unsigned char>{0x00, 0xFF, 0xA5, 0xFF}), bytes);
}

TEST(HexText, RefusesOddLengthsAndSmallDestinations) {
    unsigned char bytes[4] = {};
    EXPECT_FALSE(HexToBytes(bytes, 4, "ABC", 3));
    // The destination size counts bytes, not digits: "ABCD" needs 2, so 1 is refused.
    EXPECT_FALSE(HexToBytes(bytes, 1, "ABCD", 4));
    EXPECT_FALSE(HexToBytes(nullptr, 4, "ABCD", 4));
    EXPECT_FALSE(HexToBytes(bytes, 4, nullptr, 4));
    // An empty text needs no room and succeeds even with size 0.
    EXPECT_TRUE(HexToBytes(bytes, 0, "", 0));
}

}  // namespace
}  // namespace qor
