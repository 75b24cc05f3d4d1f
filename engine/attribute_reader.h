// SPDX-License-Identifier: MIT
// Every attribute of a start tag in one pass over the tag.
//
// Reading a tag's attributes one by one with GetAttributeNameAt and
// GetAttributeValue rescans the tag from its '<' on every call, which costs
// time in the square of the attribute count. The reader here walks the tag
// once with ScanAttribute's rules and gives, for every attribute name in
// order, the text that GetAttributeValue would decode for that name.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/xml_doc.h"

namespace qor {

// One attribute name of a start tag, with offsets into docText.
struct AttributeSpan {
    int32_t nameStart;    // GetAttributeNameAt's token for this attribute
    int32_t nameLength;
    int32_t valueStart;   // the units GetAttributeValue(index, name) decodes
    int32_t valueLength;  // 0 for an empty value
};

// Up to this many names, the first match of each name is searched among the
// names before it; beyond, through a hash table of the names.
constexpr int32_t ATTRIBUTE_LINEAR_LIMIT = 16;

// Replaces spans by one entry per attribute name of element `index`'s start
// tag, in the order GetAttributeNameAt counts them: entry n holds the token
// GetAttributeNameAt(n) returns with `index` current, and the value token
// that GetAttributeValue(index, that name) decodes (the first attribute
// whose name the request matches, with TokenEquals's rule). Empty for
// index 0 and when the cursor is on no element. linearLimit chooses between
// the two ways of finding first matches, which give the same result; tests
// lower it.
// May throw std::bad_alloc.
void ReadAttributeSpans(const CXmlDoc& doc, int32_t index, std::vector<AttributeSpan>& spans,
                        int32_t linearLimit = ATTRIBUTE_LINEAR_LIMIT);

// The same for the start tag at tagStart of a zero-terminated text read with
// the document flags `flags`.
void ReadAttributeSpans(const WideChar* text, int32_t tagStart, uint32_t flags,
                        std::vector<AttributeSpan>& spans,
                        int32_t linearLimit = ATTRIBUTE_LINEAR_LIMIT);

}  // namespace qor
