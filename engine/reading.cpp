// SPDX-License-Identifier: MIT
#include "engine/escape.h"
#include "engine/tokenizer.h"
#include "engine/xml_doc.h"

namespace qor {

namespace {

// A scan of element `index`'s start tag from just after its '<'.
TokenState StartTagScan(const CXmlDoc& doc, int32_t index) {
    TokenState state;
    // The token's end is inclusive, so 0 and -1 mark an empty token: -1 - 0 + 1 = 0 units.
    state.tokenStart = 0;
    state.tokenEnd = -1;
    state.scanPos = doc.EntryAt(index).textStart + 1;
    // The scan gets the whole document, not just the tag, so token positions are offsets into
    // docText and GetAttributeValue can index it with them.
    state.text = doc.docText.c_str();
    state.scanFlags = doc.docFlags;
    return state;
}

}  // namespace

WideString CXmlDoc::ElementNameAt(int32_t index) const {
    if (index == 0) return WideString();
    const NameSpan name = ElementNameSpan(index);
    return docText.substr(size_t(name.start), size_t(name.length));
}

WideString CXmlDoc::GetElementName() const {
    return ElementNameAt(currentIndex);
}

WideString CXmlDoc::GetAttributeNameAt(int32_t n) const {
    if (currentIndex == 0 || !IsOnElement()) return WideString();
    TokenState state = StartTagScan(*this, currentIndex);
    // With a null name, n selects the attribute, and the token left in the state is its name.
    if (!ScanAttribute(state, nullptr, n)) return WideString();
    return TokenText(state);
}

WideString CXmlDoc::GetAttributeValue(int32_t index, const WideChar* name) const {
    if (index == 0 || !IsOnElement() || name == nullptr) return WideString();
    TokenState state = StartTagScan(*this, index);
    if (!ScanAttribute(state, name, 0)) return WideString();
    // Here the token is the value as written in the markup, still escaped; offsets 10 to 14 give 5
    // units.
    return UnescapeMarkup(docText.c_str() + state.tokenStart, state.tokenEnd - state.tokenStart + 1);
}

}  // namespace qor
