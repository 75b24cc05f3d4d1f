// SPDX-License-Identifier: MIT
// Attribute values on their way into and out of document text.
#pragma once

#include <cstdint>

#include "runtime/wide_string.h"

namespace qor {

// The five mark-up characters become entity references; nothing else changes.
WideString EscapeMarkup(const WideChar* text);
WideString EscapeMarkup(const WideString& text);

// EscapeMarkup(text) for writers that place units themselves: its length,
// and its units written at out, which has room for them (at most 6 units
// for each of text's), returning the end. text: zero-terminated. The runs
// that need no escaping go in whole, with no string of their own.
size_t EscapedMarkupLength(const WideChar* text);
WideChar* WriteEscapedMarkup(WideChar* out, const WideChar* text);
// The same for the first `length` units of text, or up to a zero unit
// among them.
WideChar* WriteEscapedMarkup(WideChar* out, const WideChar* text, size_t length);

// The most units one unit of text becomes: "&quot;" and "&apos;".
constexpr size_t ESCAPED_UNIT_MAX = 6;

// Decodes named (EntityTable), decimal and hexadecimal references in the
// `length` units at `text`; whatever is not a reference is copied unchanged.
WideString UnescapeMarkup(const WideChar* text, int32_t length);

// UnescapeMarkup's units written at out, returning their end. A reference
// never decodes to more units than it is written with, so out may be text
// itself (decoding in place) or any room of `length` units.
WideChar* UnescapeMarkupInto(WideChar* out, const WideChar* text, int32_t length);

}  // namespace qor
