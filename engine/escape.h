// Attribute values on their way into and out of document text.
#pragma once

#include <cstdint>

#include "platform/wide_string.h"

namespace qor {

// The five mark-up characters become entity references; nothing else changes.
WideString EscapeMarkup(const WideChar* text);
WideString EscapeMarkup(const WideString& text);

// Decodes named (EntityTable), decimal and hexadecimal references in the
// `length` units at `text`; whatever is not a reference is copied unchanged.
WideString UnescapeMarkup(const WideChar* text, int32_t length);

}  // namespace qor
