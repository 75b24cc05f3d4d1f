// SPDX-License-Identifier: MIT
// Decimal and hexadecimal numbers on UTF-16 text, with the reading rules of
// the C runtime's string-to-long family: there is no such family for
// char16_t, and the rules must be the same on every platform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/wide_string.h"

namespace qor {

// Reads an integer from at most `length` units of `text` (a zero unit also
// ends it): leading space, tab, LF, VT, FF and CR are skipped, one '+' or '-'
// is taken, with base 16 an optional "0x"/"0X" is skipped, then digits of the
// base up to the first unit that is not one. No digit gives 0. A value
// beyond [minValue, maxValue] gives the limit on its side. base is 10 or 16.
int64_t ReadInteger(const WideChar* text, size_t length, int base,
                    int64_t minValue, int64_t maxValue);

// Signed decimal text: '-' for negative values, no '+', no leading zeros.
WideString FormatDecimal(int64_t value);

}  // namespace qor
