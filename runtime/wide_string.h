// SPDX-License-Identifier: MIT
// The library's text unit and owned string: UTF-16 code units in machine
// order. Matches QorChar/QorString of the public header on every platform.
#pragma once

#include <string>

namespace qor {

#if defined(_WIN32)
using WideChar = wchar_t;
#else
using WideChar = char16_t;
#endif
static_assert(sizeof(WideChar) == 2, "text units are UTF-16");

using WideString = std::basic_string<WideChar>;

// A literal of WideChar units: QOR_TEXT("name") or QOR_TEXT('<'). The
// literal prefix must match WideChar, so u"..." alone does not compile where
// WideChar is wchar_t.
#if defined(_WIN32)
#define QOR_TEXT_PREFIXED(literal) L##literal
#else
#define QOR_TEXT_PREFIXED(literal) u##literal
#endif
#define QOR_TEXT(literal) QOR_TEXT_PREFIXED(literal)

}  // namespace qor
