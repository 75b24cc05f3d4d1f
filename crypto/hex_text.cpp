// SPDX-License-Identifier: MIT
#include "crypto/hex_text.h"

#include <cstdint>
#include <cstring>

#include "runtime/number_text.h"
#include "runtime/wide_string.h"

namespace qor {

namespace {

// The two upper-case digits of every byte, high first.
struct HexDigitPairs {
    char text[256][2];
    constexpr HexDigitPairs() : text() {
        const char digits[] = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            text[b][0] = digits[b >> 4];
            text[b][1] = digits[b & 0x0F];
        }
    }
};
constexpr HexDigitPairs HEX_PAIRS;

// The value of each character that is a hex digit, either case; -1 for
// every other one.
struct HexDigitValues {
    signed char value[256];
    constexpr HexDigitValues() : value() {
        for (int c = 0; c < 256; ++c) {
            value[c] = c >= '0' && c <= '9'   ? static_cast<signed char>(c - '0')
                       : c >= 'A' && c <= 'F' ? static_cast<signed char>(c - 'A' + 10)
                       : c >= 'a' && c <= 'f' ? static_cast<signed char>(c - 'a' + 10)
                                              : static_cast<signed char>(-1);
        }
    }
};
constexpr HexDigitValues HEX_DIGITS;

}  // namespace

void WriteHexDigits(const unsigned char* bytes, size_t count, char* destination) {
    for (size_t i = 0; i < count; ++i) std::memcpy(destination + 2 * i, HEX_PAIRS.text[bytes[i]], 2);
}

bool HexToBytes(unsigned char* destination, size_t capacity, const char* text,
                size_t textLength) {
    if (textLength % 2 != 0) return false;
    const size_t count = textLength / 2;
    if (capacity < count) return false;
    if (count > 0 && (destination == nullptr || text == nullptr)) return false;
    for (size_t i = 0; i < count; ++i) {
        // Two digits, as written by WriteHexDigits, read to the byte they
        // spell; only other pairs need the reader's rules.
        const int high = HEX_DIGITS.value[static_cast<unsigned char>(text[2 * i])];
        const int low = HEX_DIGITS.value[static_cast<unsigned char>(text[2 * i + 1])];
        if ((high | low) >= 0) {
            destination[i] = static_cast<unsigned char>(high << 4 | low);
            continue;
        }
        // The library's reader keeps the runtime's rules without its locale:
        // only ASCII space, tab, LF, VT, FF and CR count as white space.
        const WideChar pair[2] = {
            static_cast<WideChar>(static_cast<unsigned char>(text[2 * i])),
            static_cast<WideChar>(static_cast<unsigned char>(text[2 * i + 1])),
        };
        const int64_t value = ReadInteger(pair, 2, 16, INT32_MIN, INT32_MAX);
        destination[i] = static_cast<unsigned char>(static_cast<uint64_t>(value) & 0xFF);
    }
    return true;
}

}  // namespace qor
