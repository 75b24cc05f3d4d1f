// SPDX-License-Identifier: MIT
// The tolerant loader: element trees filled from a parsed CXmlDoc by walking
// its index with the cursor. LoadXml and LoadFile take the strict one-pass
// loader (strict_loader.h) first; this one is the rule the strict loader
// keeps to, and the tests hold the two to each other. Everything here may
// throw std::bad_alloc; the interface methods catch it and report failure.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "element/element_object.h"
#include "element/owned_reference.h"
#include "engine/attribute_reader.h"
#include "engine/xml_doc.h"

namespace qor {

// What a load reuses from one element to the next.
struct LoadScratch {
    struct KeyedSpan {
        uint64_t key;
        uint32_t index;
    };
    std::vector<AttributeSpan> spans;
    std::vector<KeyedSpan> order;
    std::vector<std::pair<AttributeMap::Text, AttributeMap::Text>> entries;
    std::vector<WideString> decoded;  // the values that hold a "&"
};

// scratch.entries from scratch.spans (ReadAttributeSpans's, offsets into
// text): each name once, in name order, with the value of its first match,
// decoded by UnescapeMarkup when it holds a "&". The entries point into text
// and scratch.decoded.
void SortAttributeSpans(const WideChar* text, LoadScratch& scratch);

// The name and attributes of the cursor's current element: element.name is
// assigned; each attribute of the start tag is set by name, so a name given
// twice keeps its first value.
void ReadElementData(CImplQorXMLObject& element, CXmlDoc& doc);

// Fills element from the cursor's current element and its whole subtree,
// children in document order, each created with one reference held by its
// parent. The cursor ends where it began. On std::bad_alloc the children
// created so far are released before it propagates; element itself may then
// hold a partial name, attributes and children.
void LoadElement(CImplQorXMLObject& element, CXmlDoc& doc);

// target gets loaded's name, attributes and children; target's own are
// released first. target keeps its identity and reference count. loaded's
// attributes must not lie in its own allocation, so that nothing here can
// fail.
void MoveInLoadedRoot(CImplQorXMLObject& target, COwnedReference<CImplQorXMLObject> loaded);

// Replaces target's name, attributes and children by those of the cursor's
// current element (the root found after a successful parse) and its
// subtree. The new tree is built apart first and moved in only when it is
// complete, so when memory runs out (std::bad_alloc) target is untouched.
void LoadDocumentRoot(CImplQorXMLObject& target, CXmlDoc& doc);

// LoadXml and LoadFile by way of the document and its index: 1 when the
// text parsed and target now holds its tree, else 0 and target unchanged.
int32_t LoadXmlTolerant(CImplQorXMLObject& target, const WideChar* text);
int32_t LoadParsedDocument(CImplQorXMLObject& target, CXmlDoc& doc);

// The strict loader over [begin, end) (as LoadStrictText takes it) into
// target: 1 loaded, 0 not well-formed, -1 when it cannot tell and the text
// must go the tolerant way.
int32_t LoadTextStrictFirst(CImplQorXMLObject& target, const WideChar* begin, const WideChar* end);

}  // namespace qor
