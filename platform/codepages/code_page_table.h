// SPDX-License-Identifier: MIT
// The table-driven code pages: single-byte and double-byte code pages whose
// tables were recorded from the system (tools/codegen/gen_code_pages.py
// writes them), and the conversion loops over them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/codepages/code_page_codec.h"
#include "runtime/wide_string.h"

namespace qor::platform {

// The trail bytes of one lead byte that decode to anything but the code
// page's Unicode default: trails firstTrail to firstTrail + trailCount - 1,
// their units at pairUnits[offset...].
struct DoubleByteRow {
    uint8_t firstTrail;
    uint8_t trailCount;
    uint32_t offset;
};

// The most tables the index may hold; each has a slot for the encoding
// table that the loops derive from it on first use.
constexpr size_t MAX_CODE_PAGE_TABLES = 128;

struct CodePageTable {
    uint32_t codePage;
    uint32_t slot;                 // index below MAX_CODE_PAGE_TABLES, one per table
    uint16_t defaultChar;          // one byte, or lead << 8 | trail
    uint16_t unicodeDefault;       // what an undefined pair decodes to
    const uint16_t* byteUnits;     // [256]: each byte alone, a lone lead byte too
    const uint8_t* leadRows;       // [256]: 0, or 1 + the byte's row; null: single-byte
    const DoubleByteRow* rows;
    const uint16_t* pairUnits;
    // Code points whose encoding is not the first byte, then the first pair,
    // that decodes to them: (code point << 16 | bytes), sorted.
    const uint32_t* encodeExceptions;
    uint32_t encodeExceptionCount;
};

// The recorded table of codePage, or null.
const CodePageTable* FindCodePageTable(uint32_t codePage);

// The encoding of every UTF-16 unit in table (one byte, or lead << 8 |
// trail; the default character where none maps), derived on first use and
// kept; null when memory runs out.
const uint16_t* EncodeTableOf(const CodePageTable& table);

// Decodes length bytes. A lead byte with a non-zero byte after it takes
// that byte as its trail whatever it is (an undefined pair gives the
// Unicode default); a lead byte at the end or before a zero byte decodes
// alone. destination null: only counts. Returns the units written (or
// needed), or CONVERT_NO_ROOM.
int64_t TableToUtf16(const CodePageTable& table, const unsigned char* source, size_t length,
                     WideChar* destination, size_t capacity);

// Encodes length units, each on its own (a surrogate pair gives two default
// characters). A unit without a mapping becomes defaultChar (null: the
// table's own; two bytes when defaultChar[0] is a lead byte) and sets
// *usedDefaultChar when given. destination null: only counts. Returns the
// bytes written (or needed), CONVERT_NO_ROOM, or CONVERT_FAILED when memory
// for the encoding table runs out.
int64_t Utf16ToTable(const CodePageTable& table, const WideChar* source, size_t length,
                     unsigned char* destination, size_t capacity, const char* defaultChar,
                     int* usedDefaultChar);

}  // namespace qor::platform
