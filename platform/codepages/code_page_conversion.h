// SPDX-License-Identifier: MIT
// Conversion between UTF-16 and the byte code pages, with the contract of the
// Windows pair it stands for: on Windows these call the system; elsewhere the
// library's own tables and codecs give the same results.
#pragma once

#include <cstdint>

#include "runtime/wide_string.h"

namespace qor::platform {

struct CodePageTable;

constexpr uint32_t CP_ACP = 0;       // the system's ANSI code page
constexpr uint32_t CP_UTF7 = 65000;
constexpr uint32_t CP_UTF8 = 65001;

// The code pages whose wide-to-multibyte conversion takes neither a default
// character nor a used-default flag: the system fails the call when either
// is given.
bool RefusesDefaultCharacter(uint32_t codePage);

// Decodes sourceLength bytes (-1: up to and including the terminating zero)
// of code page codePage. With destinationLength 0 only counts. Returns the
// number of UTF-16 units written (or needed); 0 on failure: unknown code
// page, empty source, flags other than 0, or a destination too small.
int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* source,
                        int sourceLength, WideChar* destination, int destinationLength);

// Encodes sourceLength units (-1: through the terminating zero) into code
// page codePage. With destinationLength 0 only counts. defaultChar null uses
// the code page's default character. usedDefaultChar, when not null, is set
// to 1 when a character had no mapping (and 0 otherwise); for the code pages
// that refuse the flag (UTF-7, UTF-8 and the stateful ones) a non-null
// usedDefaultChar, or a non-null defaultChar, makes the call fail. Returns the bytes written (or
// needed); 0 on failure.
int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const WideChar* source,
                        int sourceLength, char* destination, int destinationLength,
                        const char* defaultChar, int* usedDefaultChar);

// The code page CP_ACP stands for on this platform.
uint32_t AnsiCodePage();

// True when a text in codePage never decodes to more UTF-16 units than it
// has bytes, and decoding it into that much room gives what counting it
// gives, so that one pass does both: UTF-8, and here also the table-driven
// single- and double-byte code pages (one unit per byte or pair). On
// Windows, where the system converts, only UTF-8 is taken as that.
bool DecodesWithinByteCount(uint32_t codePage);

// The table that MultiByteToWideChar of codePage decodes by here (CP_ACP and
// its like resolved), so that a reader of the bytes can decode pieces of
// them exactly as it does; null where the system converts (Windows) or the
// code page has no table.
const CodePageTable* ConversionTable(uint32_t codePage);

}  // namespace qor::platform
