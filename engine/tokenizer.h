// SPDX-License-Identifier: MIT
// Words, names and attribute values read out of a tag in place, without
// copying the text.
#pragma once

#include <cstdint>

#include "runtime/wide_string.h"

namespace qor {

enum : uint32_t {
    SCAN_NOCASE = 0x8,       // names compare with CompareNoCase
    TOKEN_QUOTED = 0x8000,   // set by ScanAttribute when its token was quoted
};

struct TokenState {
    int32_t tokenStart = 0;   // first unit of the current token
    int32_t tokenEnd = -1;    // last unit; tokenStart - 1 for an empty token
    int32_t scanPos = 0;      // where scanning continues
    const WideChar* text = nullptr;  // zero-terminated, not owned
    uint32_t scanFlags = 0;
    // ScanAttribute's memory of a found name: where the scan for it began and
    // how many whitespace units stood before it.
    int32_t foundFrom = 0;
    int32_t foundLead = 0;
};

// Space, tab, LF, CR.
inline bool IsXmlWhitespace(WideChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Whitespace and the ten characters <>=\/?!"'; end a word and a name.
bool IsNameDelimiter(WideChar c);

// The end of a name inside a request string: the end or one of " =/[]".
inline bool IsRequestNameEnd(WideChar c) {
    return c == 0 || c == u' ' || c == u'=' || c == u'/' || c == u'[' || c == u']';
}

// Moves scanPos over whitespace and makes the (empty) token start there;
// false at the end of the text.
bool SkipWhitespace(TokenState& state);
// The next word, up to a name delimiter (a delimiter alone is a word), as
// the token; false at the end of the text.
bool NextWord(TokenState& state);
// A copy of the token's units; empty for an empty token.
WideString TokenText(const TokenState& state);
// The token's units are the first units of name (zero-terminated), compared
// with CompareNoCase under SCAN_NOCASE, and name ends there or at one of
// " =/[]".
bool TokenEquals(const TokenState& state, const WideChar* name);
// Compares n units with ASCII letters raised, exactly from the first unit
// above U+007F that both share; negative, 0 or positive as for strcmp.
int CompareNoCase(const WideChar* a, const WideChar* b, int32_t n);
// From scanPos in a start tag (just after its '<'): with a name, its value
// as the token (the name itself when it has none); without one, attribute
// name number `index` as the token. False when there is none; scanPos is
// then where a new attribute would be inserted.
bool ScanAttribute(TokenState& state, const WideChar* name, int32_t index);

}  // namespace qor
