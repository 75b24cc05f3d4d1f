// SPDX-License-Identifier: MIT
// The declared encoding of a text, the UTF-8 test, and the probe of a
// file's first bytes.
#include "encoding/encoding_detection.h"

#include "encoding/text_converter.h"
#include "engine/parser.h"
#include "engine/tokenizer.h"

namespace qor {

namespace {

// What one node tells the search: go on to the next node, or stop with the
// result found (possibly empty).
struct SearchStep {
    bool stop;
    WideString result;
};

const SearchStep GO_ON = {false, WideString()};
const SearchStep STOP_EMPTY = {true, WideString()};

SearchStep AtProcessingInstruction(TokenState& state, const NodeInfo& node) {
    // Only a declaration that opens the text counts; any other one, or an
    // instruction for another target, is passed over.
    if (node.start != 0) return GO_ON;
    state.scanPos = node.start + 2;
    NextWord(state);
    if (!TokenEquals(state, QOR_TEXT("xml"))) return GO_ON;
    state.scanPos = node.start + 2;
    if (!ScanAttribute(state, QOR_TEXT("encoding"), 0)) return STOP_EMPTY;
    return {true, TokenText(state)};
}

// The charset named in a meta tag's content, as in "text/html; charset=x".
SearchStep CharsetOfContent(TokenState& state) {
    int32_t valueEnd = state.scanPos;
    state.scanPos = state.tokenStart;
    while (state.scanPos < valueEnd) {
        if (!NextWord(state)) return STOP_EMPTY;
        if (!TokenEquals(state, QOR_TEXT("charset"))) continue;
        NextWord(state);
        if (!TokenEquals(state, QOR_TEXT("="))) continue;
        NextWord(state);
        return {true, TokenText(state)};
    }
    return STOP_EMPTY;
}

SearchStep AtMetaTag(TokenState& state, const NodeInfo& node) {
    state.scanPos = node.start + 1;
    if (!ScanAttribute(state, QOR_TEXT("http-equiv"), 0) ||
        !TokenEquals(state, QOR_TEXT("Content-Type"))) {
        return GO_ON;
    }
    state.scanPos = node.start + 1;
    if (!ScanAttribute(state, QOR_TEXT("content"), 0)) return STOP_EMPTY;
    return CharsetOfContent(state);
}

SearchStep AtStartTag(TokenState& state, const NodeInfo& node, bool& html) {
    state.scanPos = node.start + 1;
    NextWord(state);
    if (!html) {
        // A document that does not open with html declares nothing by meta tags.
        if (!TokenEquals(state, QOR_TEXT("html"))) return STOP_EMPTY;
        html = true;
        return GO_ON;
    }
    if (TokenEquals(state, QOR_TEXT("meta"))) return AtMetaTag(state, node);
    return GO_ON;
}

SearchStep AtEndTag(TokenState& state, const NodeInfo& node) {
    state.scanPos = node.start + 2;
    NextWord(state);
    return TokenEquals(state, QOR_TEXT("head")) ? STOP_EMPTY : GO_ON;
}

}  // namespace

WideString FindDeclaredEncoding(const WideChar* text) {
    TokenState state;
    state.text = text;
    state.scanFlags = SCAN_NOCASE;
    NodeInfo node;
    bool html = false;
    for (;;) {
        int32_t kind = ScanNode(state, node);
        // The steps below move scanPos about inside the node; the next scan
        // still begins where this node ended.
        int32_t nodeEnd = state.scanPos;
        SearchStep step = GO_ON;
        if (kind < 0) {
            step = STOP_EMPTY;
        } else if (kind == NODE_PI) {
            step = AtProcessingInstruction(state, node);
        } else if (kind == NODE_START_TAG) {
            step = AtStartTag(state, node, html);
        } else if (kind == NODE_END_TAG) {
            step = AtEndTag(state, node);
        }
        if (step.stop) return step.result;
        state.scanPos = nodeEnd;
    }
}

bool DetectUtf8(const unsigned char* bytes, int32_t count) {
    int32_t i = 0;
    while (i < count) {
        unsigned char lead = bytes[i++];
        if (lead < 0x80) continue;
        if (lead >= 0xF8) return false;
        int32_t more = lead <= 0xDF ? 1 : lead <= 0xEF ? 2 : 3;
        for (; more > 0; --more) {
            if (i >= count || bytes[i] < 0x80) return false;
            ++i;
        }
    }
    return true;
}

WideString FindEncodingOfProbe(const unsigned char* bytes, int32_t count) {
    if (count <= 0) return WideString();
    // UTF-8 never gives more UTF-16 units than it has bytes, so room for
    // count units is enough; the zero after it ends the text searched.
    WideString text(static_cast<size_t>(count) + 1, 0);
    TextConverter converter(QOR_TEXT("UTF-8"), bytes, count);
    int32_t units = converter.ConvertText(&text[0], count, QOR_TEXT("UTF-16"));
    text[static_cast<size_t>(units)] = 0;
    WideString name = FindDeclaredEncoding(text.c_str());
    if (name.empty() && bytes[0] == '<') name = QOR_TEXT("UTF-8");
    return name;
}

}  // namespace qor
