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

bool SkipWhitespace(TokenState& state);
bool NextWord(TokenState& state);
WideString TokenText(const TokenState& state);
bool TokenEquals(const TokenState& state, const WideChar* name);
int CompareNoCase(const WideChar* a, const WideChar* b, int32_t n);
bool ScanAttribute(TokenState& state, const WideChar* name, int32_t index);

}  // namespace qor
