// SPDX-License-Identifier: MIT
// ByteOrderMarkTable and its two look-ups.
#include "encoding/byte_order_marks.h"


namespace qor {

// Pairs each mark's bytes with its flag, so one table serves both matching leading bytes and
// finding a mark again from flags.
const ByteOrderMark ByteOrderMarkTable[BYTE_ORDER_MARK_COUNT] = {
    // bytes              length  name                  flag         unit
    {{0xEF, 0xBB, 0xBF},  3,      QOR_TEXT("UTF-8"),    BOM_UTF8,    1},
    {{0xFF, 0xFE, 0x00},  2,      QOR_TEXT("UTF-16LE"), BOM_UTF16LE, 2},
    {{0xFE, 0xFF, 0x00},  2,      QOR_TEXT("UTF-16BE"), BOM_UTF16BE, 2},
};

const ByteOrderMark* MatchByteOrderMark(const unsigned char* bytes, int32_t count) {
    for (const ByteOrderMark& row : ByteOrderMarkTable) {
        // Keeps the comparison below from reading past count: for FF FE alone, the three-byte row
        // is skipped.
        if (count < row.length) continue;
        int32_t i = 0;
        while (i < row.length && bytes[i] == row.bytes[i]) ++i;
        if (i == row.length) return &row;
    }
    return nullptr;
}

const ByteOrderMark* ByteOrderMarkForFlags(uint32_t flags) {
    for (const ByteOrderMark& row : ByteOrderMarkTable) {
        // With several kinds set, table order decides: 0x5 gives UTF-8, not UTF-16LE.
        if ((flags & row.flag) != 0) return &row;
    }
    return nullptr;
}

}  // namespace qor
