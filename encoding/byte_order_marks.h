// SPDX-License-Identifier: MIT
// The byte-order marks a file may begin with, in the order they are tried.
#pragma once

#include <cstdint>

#include "runtime/wide_string.h"

namespace qor {

// Byte-order-mark kinds carried in a document's docFlags between a file and
// its document.
enum : uint32_t {
    BOM_UTF16LE = 0x1,
    BOM_UTF8 = 0x4,
    BOM_UTF16BE = 0x80,
};

struct ByteOrderMark {
    unsigned char bytes[3];
    int32_t length;              // bytes of the mark
    const WideChar* encodingName;
    uint32_t flag;               // BOM_* kind carried in the document's flags
    int32_t unitSize;            // bytes per code unit of the text after it
};

constexpr int BYTE_ORDER_MARK_COUNT = 3;
extern const ByteOrderMark ByteOrderMarkTable[BYTE_ORDER_MARK_COUNT];

// The first row whose bytes begin the count bytes at bytes; null when none
// does (a text shorter than a mark cannot match it).
const ByteOrderMark* MatchByteOrderMark(const unsigned char* bytes, int32_t count);

// The first row whose flag is set in flags; null when none is.
const ByteOrderMark* ByteOrderMarkForFlags(uint32_t flags);

}  // namespace qor
