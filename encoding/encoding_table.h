// SPDX-License-Identifier: MIT
// Encoding names and the code pages they stand for: 155 hash buckets, each a
// zero-terminated run of packed entries (two digits of name length, five
// digits of code page, the name in lower case), in name order.
#pragma once

#include "runtime/wide_string.h"

namespace qor {

constexpr int ENCODING_BUCKET_COUNT = 155;
// A name's bucket is the sum of its UTF-16 units mod ENCODING_BUCKET_COUNT.
extern const WideChar* const EncodingTable[ENCODING_BUCKET_COUNT];

// Widths of the packed fields of one entry.
constexpr int ENCODING_LENGTH_DIGITS = 2;
constexpr int ENCODING_CODE_PAGE_DIGITS = 5;

}  // namespace qor
