// SPDX-License-Identifier: MIT
// Encoding names to code page numbers.
#pragma once

#include <cstdint>

#include "runtime/wide_string.h"

namespace qor {

// Code page numbers with a meaning of their own to the engine.
enum : int32_t {
    CODE_PAGE_ANSI = 0,        // the system's ANSI code page (CP_ACP)
    CODE_PAGE_UNKNOWN = -1,    // not in EncodingTable, or a name of 100 units or more
    CODE_PAGE_UTF16 = 1200,    // UTF-16 in machine order: the engine's own text
    CODE_PAGE_UTF16BE = 1201,
    CODE_PAGE_UTF32LE = 12000,
    CODE_PAGE_UTF32BE = 12001,
    CODE_PAGE_UTF8 = 65001,
    CODE_PAGE_UTF32 = 65005,   // 32-bit code points in machine order; never given to the system
};

// Names at least this long are not looked up.
constexpr int32_t ENCODING_NAME_LIMIT = 100;

// The code page of a zero-terminated encoding name (not null): 0 for the
// empty name, 65005 for any name that begins with "UTF-32" exactly, else the
// table's entry after folding A-Z to lower case, or -1. Allocates nothing.
int32_t LookupCodePage(const WideChar* name);

// LookupCodePage, with a name the table does not know taken as the system's
// ANSI code page, as every conversion takes it.
inline int32_t LookupCodePageOrAnsi(const WideChar* name) {
    const int32_t codePage = LookupCodePage(name);
    return codePage == CODE_PAGE_UNKNOWN ? CODE_PAGE_ANSI : codePage;
}

}  // namespace qor
