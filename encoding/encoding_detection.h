// SPDX-License-Identifier: MIT
// Finding a file's encoding from what its text says and what its bytes are.
#pragma once

#include <cstdint>

#include "runtime/wide_string.h"

namespace qor {

// The encoding name a zero-terminated text (not null) declares, as written
// there: the "encoding" of an XML declaration at offset 0, or the charset
// of the first meta tag with http-equiv "Content-Type" in the head of a
// document whose first start tag is html. Keywords ignore ASCII case.
// Empty when it declares none. Writes into no log.
WideString FindDeclaredEncoding(const WideChar* text);

// Whether count bytes read as UTF-8: true unless a byte of 0xF8 or above
// stands, or a sequence is cut by a byte below 0x80 or by the end. Loose on
// purpose: overlong forms and stray continuation bytes pass.
bool DetectUtf8(const unsigned char* bytes, int32_t count);

// The name the first count bytes of a file without a mark give: the
// declaration in their UTF-8 reading (up to the first zero unit), else
// "UTF-8" when the first byte is '<', else empty.
WideString FindEncodingOfProbe(const unsigned char* bytes, int32_t count);

}  // namespace qor
