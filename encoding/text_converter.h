// SPDX-License-Identifier: MIT
// Conversion of a text from one named encoding into another.
#pragma once

#include <cstdint>

#include "runtime/wide_string.h"

namespace qor {

// Bytes per code unit of a code page, on either side of a conversion: 2 for
// UTF-16 (1200, 1201), 4 for UTF-32 (12000, 12001 and the engine's own
// 65005), 1 for every byte code page (UTF-8 included).
int32_t CodeUnitBytes(int32_t codePage);

// Whether text in the named encoding (zero-terminated, not null) converts
// here at all: false for a code page that neither the library nor the system
// converts, which reads as an empty text and fails every write. An empty or
// unknown name means the ANSI code page.
bool HasConversion(const WideChar* encodingName);

// One conversion object: built over a source text, it converts it into any
// target encoding, counting first and writing second. Owns its two names
// only; the caller owns the source and every destination buffer.
class TextConverter {
public:
    // sourceName: zero-terminated, not null. source: sourceLength units of
    // the source encoding's unit (see CodeUnitBytes), borrowed.
    TextConverter(const WideChar* sourceName, const void* source, int32_t sourceLength);

    // Converts the source into targetName (null keeps the previous target).
    // With room 0 or a null out only counts. Otherwise writes into out,
    // which has room for `room` target units, and never past it: a
    // destination too small gives 0. Returns the number of target units; 0
    // when the conversion is not possible.
    int32_t ConvertText(void* out, int32_t room, const WideChar* targetName);

    // Stores the UTF-8 form of codePoint (1 to 4 bytes) at out + counter, or
    // only counts when out is null, and advances counter by its length. The
    // caller sees to the room.
    static void EncodeUtf8(uint32_t codePoint, unsigned char* out, int32_t& counter);

    // The code pages whose wide-to-multibyte conversion takes no
    // used-default-character flag.
    static bool IsNoDefaultCharCodePage(int32_t codePage);

    int32_t lossFlag = 0;  // the last conversion put in the default character

private:
    WideString targetEncoding;  // empty until ConvertText is given a name
    WideString sourceEncoding;
    const void* source;
    int32_t sourceLength;

    int32_t ChoosePath(int32_t sourcePage, int32_t targetPage, void* out, int32_t room);
    int32_t ConvertOwnWidePath(int32_t sourcePage, int32_t targetPage, void* out, int32_t room);
    int32_t SystemToWide(int32_t sourcePage, const void* bytes, int32_t length,
                         WideChar* out, int32_t room) const;
    int32_t SystemFromWide(int32_t targetPage, const WideChar* units, int32_t length,
                           void* out, int32_t room);
};

}  // namespace qor
