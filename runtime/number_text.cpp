// SPDX-License-Identifier: MIT
#include "runtime/number_text.h"

namespace qor {

namespace {

bool IsLeadingSpace(WideChar c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

int DigitValue(WideChar c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    return 99;
}

}  // namespace

int64_t ReadInteger(const WideChar* text, size_t length, int base,
                    int64_t minValue, int64_t maxValue) {
    size_t i = 0;
    auto at = [&](size_t k) -> WideChar { return k < length ? text[k] : WideChar(0); };
    while (at(i) != 0 && IsLeadingSpace(at(i))) ++i;
    bool negative = false;
    if (at(i) == u'+' || at(i) == u'-') {
        negative = at(i) == u'-';
        ++i;
    }
    // "0x" counts as a prefix only when a hex digit follows; otherwise the
    // "0" is the number, as the runtime reads it.
    if (base == 16 && at(i) == u'0' && (at(i + 1) == u'x' || at(i + 1) == u'X') &&
        DigitValue(at(i + 2)) < 16) {
        i += 2;
    }
    // Accumulate as a magnitude in unsigned 64 bits; the limits are at most
    // 2^63 in magnitude, so saturating there is enough.
    const uint64_t limit = negative ? uint64_t(0) - uint64_t(minValue)
                                    : uint64_t(maxValue);
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; at(i) != 0; ++i) {
        int d = DigitValue(at(i));
        if (d >= base) break;
        if (!overflow) {
            if (magnitude > (limit - uint64_t(d)) / uint64_t(base)) {
                overflow = true;
            } else {
                magnitude = magnitude * uint64_t(base) + uint64_t(d);
            }
        }
    }
    if (overflow) return negative ? minValue : maxValue;
    if (negative) return magnitude == 0 ? 0 : int64_t(0 - magnitude);
    return int64_t(magnitude);
}

WideString FormatDecimal(int64_t value) {
    WideChar buffer[24];
    size_t pos = sizeof(buffer) / sizeof(buffer[0]);
    uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    do {
        buffer[--pos] = WideChar(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) buffer[--pos] = u'-';
    return WideString(buffer + pos, buffer + sizeof(buffer) / sizeof(buffer[0]));
}

}  // namespace qor
