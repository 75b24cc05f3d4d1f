// SPDX-License-Identifier: MIT
#include "engine/tokenizer.h"

namespace qor {

namespace {

// The ten mark-up characters that end a word besides whitespace.
bool IsMarkupDelimiter(WideChar c) {
    switch (c) {
    case u'<': case u'>': case u'=': case u'\\': case u'/':
    case u'?': case u'!': case u'"': case u'\'': case u';':
        return true;
    default:
        return false;
    }
}

// Ends an unquoted ScanAttribute token outside a value.
bool IsAttributeTokenEnd(WideChar c) {
    return c == 0 || IsXmlWhitespace(c) || c == u'=' || c == u'>' || c == u'/' || c == u'?';
}

// Ends an unquoted value: a value may hold "=", "/" and "?".
bool IsValueTokenEnd(WideChar c) {
    return c == 0 || IsXmlWhitespace(c) || c == u'>';
}

WideChar RaiseAscii(WideChar c) {
    return (c >= u'a' && c <= u'z') ? WideChar(c - (u'a' - u'A')) : c;
}

// The name found earlier becomes the token again: it lay `foundLead`
// whitespace units after the point where its scan step began.
bool ReturnFoundName(TokenState& state, int32_t found) {
    state.tokenStart = state.foundFrom + state.foundLead;
    state.tokenEnd = found;
    state.scanPos = found + 1;
    return true;
}

// Reads one ScanAttribute token at scanPos (not at the end of the text).
void ReadAttributeToken(TokenState& state, bool afterEquals) {
    const WideChar* text = state.text;
    int32_t p = state.scanPos;
    const WideChar quote = text[p];
    if (quote == u'"' || quote == u'\'') {
        state.scanFlags |= TOKEN_QUOTED;
        ++p;
        state.tokenStart = p;
        while (text[p] != 0 && text[p] != quote) ++p;
        state.tokenEnd = p - 1;
        state.scanPos = text[p] == quote ? p + 1 : p;
        return;
    }
    state.scanFlags &= ~uint32_t(TOKEN_QUOTED);
    if (afterEquals) {
        while (!IsValueTokenEnd(text[p])) ++p;
    } else {
        while (!IsAttributeTokenEnd(text[p])) ++p;
    }
    if (p == state.scanPos) ++p;
    state.scanPos = p;
    state.tokenEnd = p - 1;
}

}  // namespace

bool IsNameDelimiter(WideChar c) {
    return IsXmlWhitespace(c) || IsMarkupDelimiter(c);
}

bool SkipWhitespace(TokenState& state) {
    const WideChar* text = state.text;
    int32_t p = state.scanPos;
    while (IsXmlWhitespace(text[p])) ++p;
    state.scanPos = p;
    state.tokenStart = p;
    state.tokenEnd = p - 1;
    return text[p] != 0;
}

bool NextWord(TokenState& state) {
    if (!SkipWhitespace(state)) return false;
    const WideChar* text = state.text;
    int32_t p = state.scanPos;
    while (text[p] != 0 && !IsNameDelimiter(text[p])) ++p;
    if (p == state.scanPos) ++p;  // a delimiter is a word of its own
    state.scanPos = p;
    state.tokenEnd = p - 1;
    return true;
}

WideString TokenText(const TokenState& state) {
    if (state.tokenEnd < state.tokenStart) return WideString();
    return WideString(state.text + state.tokenStart,
                      size_t(state.tokenEnd - state.tokenStart + 1));
}

bool TokenEquals(const TokenState& state, const WideChar* name) {
    const int32_t tokenLength = state.tokenEnd - state.tokenStart + 1;
    // A name shorter than the token cannot match; checking first keeps
    // CompareNoCase, which does not stop at a zero unit, inside the name.
    for (int32_t k = 0; k < tokenLength; ++k) {
        if (name[k] == 0) return false;
    }
    const WideChar* token = state.text + state.tokenStart;
    if (state.scanFlags & SCAN_NOCASE) {
        if (CompareNoCase(token, name, tokenLength) != 0) return false;
    } else {
        for (int32_t k = 0; k < tokenLength; ++k) {
            if (token[k] != name[k]) return false;
        }
    }
    return IsRequestNameEnd(name[tokenLength < 0 ? 0 : tokenLength]);
}

int CompareNoCase(const WideChar* a, const WideChar* b, int32_t n) {
    bool exact = false;
    for (int32_t k = 0; k < n; ++k) {
        const WideChar ca = a[k];
        const WideChar cb = b[k];
        if (ca == cb) {
            // Past a non-ASCII unit the rest compares exactly.
            if (ca > 0x7F) exact = true;
            continue;
        }
        if (exact) return int(ca) - int(cb);
        const WideChar ra = RaiseAscii(ca);
        const WideChar rb = RaiseAscii(cb);
        if (ra != rb) return int(ra) - int(rb);
    }
    return 0;
}

bool ScanAttribute(TokenState& state, const WideChar* name, int32_t index) {
    const WideChar* text = state.text;
    int32_t nameNumber = -1;  // of the attribute names so far; the tag's own is -1
    int32_t found = -1;       // the last unit of the name asked for, once found
    bool afterEquals = false;
    for (;;) {
        const int32_t from = state.scanPos;
        SkipWhitespace(state);
        const int32_t lead = state.scanPos - from;
        if (text[state.scanPos] == 0) break;
        ReadAttributeToken(state, afterEquals);
        if (afterEquals || (state.scanFlags & TOKEN_QUOTED)) {
            if (found >= 0) {
                if (afterEquals) return true;
                return ReturnFoundName(state, found);
            }
            afterEquals = false;
            continue;
        }
        const WideChar first = text[state.tokenStart];
        if (first == u'=') {
            afterEquals = true;
            continue;
        }
        if (first == u'>' || first == u'/' || first == u'?') {
            // Left where a new attribute would be inserted: after the last
            // name or value, before the whitespace and the tag's end.
            state.scanPos = from;
            break;
        }
        if (found >= 0) return ReturnFoundName(state, found);  // it had no value
        if (nameNumber == -1) {
            nameNumber = 0;
            continue;
        }
        if (name == nullptr) {
            if (nameNumber == index) return true;
            ++nameNumber;
            continue;
        }
        if (TokenEquals(state, name)) {
            found = state.tokenEnd;
            state.foundFrom = from;
            state.foundLead = lead;
        }
        ++nameNumber;
    }
    if (found < 0) return false;
    if (afterEquals) return true;  // "b=" at the end of the text: an empty value
    return ReturnFoundName(state, found);
}

}  // namespace qor
