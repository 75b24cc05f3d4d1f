// SPDX-License-Identifier: MIT
// Shared helpers of the fuzz targets: turning fuzzer bytes into UTF-16 text
// and failing loudly when an invariant does not hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "runtime/wide_string.h"

// Aborts with the failed condition, so the fuzzer keeps the input as a crash.
#define FUZZ_CHECK(condition)                                                        \
    do {                                                                             \
        if (!(condition)) {                                                          \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, \
                         #condition);                                                \
            std::abort();                                                            \
        }                                                                            \
    } while (0)

namespace qor::fuzz {

// Bytes to UTF-16 units, so that plain ASCII seeds and dictionary tokens are
// XML as they stand while every unit stays reachable: a byte other than 0xFF
// is the unit of the same value (ASCII and Latin-1); 0xFF and the two bytes
// after it (low byte first) are one arbitrary unit, surrogates and zero
// included. A 0xFF without two bytes after it is the unit 0xFF.
inline WideString DecodeUnits(const uint8_t* data, size_t size) {
    WideString text;
    text.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0xFF && i + 2 < size) {
            text.push_back(static_cast<WideChar>(data[i + 1] | (data[i + 2] << 8)));
            i += 2;
        } else {
            text.push_back(static_cast<WideChar>(data[i]));
        }
    }
    return text;
}

// Reads the input from the front, a field at a time; past the end every
// read gives zeros.
class CInputReader {
public:
    CInputReader(const uint8_t* data, size_t size) : inputBytes(data), inputSize(size) {}

    uint8_t Byte() { return readAt < inputSize ? inputBytes[readAt++] : 0; }
    uint16_t Word() {
        uint16_t low = Byte();
        return static_cast<uint16_t>(low | (Byte() << 8));
    }
    const uint8_t* Rest() const { return inputBytes + readAt; }
    size_t RestSize() const { return inputSize - readAt; }
    void Skip(size_t count) { readAt = count < RestSize() ? readAt + count : inputSize; }

private:
    const uint8_t* inputBytes;
    size_t inputSize;
    size_t readAt = 0;
};

}  // namespace qor::fuzz
