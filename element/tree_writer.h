// SPDX-License-Identifier: MIT
// Element trees to XML text: the serialiser that writes a tree as the
// document operations would lay it out. It walks the tree with an explicit
// stack, so no depth of nesting reaches the thread's stack. The functions
// here may throw std::bad_alloc; the interface methods that use them catch
// it and report failure.
#pragma once

#include <cstddef>
#include <cstdint>

#include "element/element_object.h"
#include "engine/xml_doc.h"

namespace qor {

// The 38 units every serialised tree begins with.
extern const WideChar XML_DECLARATION[];

// The units the serialised text gives one element, escapes aside, by its
// name's length, whether it has children, how many attributes it has and
// the units of their names and values together. A little over for an
// element with children: it makes room, it does not cut.
constexpr size_t ElementTextUnits(size_t nameLength, bool hasChildren, size_t attributeCount,
                                  size_t attributeUnits) {
    return (nameLength + 5) * (hasChildren ? 2 : 1) + attributeUnits + 4 * attributeCount;
}

// ElementTextUnits of every element of the tree under root, counted by a
// walk over it; a host's element counts nothing.
size_t WalkTextUnits(const CImplQorXMLObject& root);

// For every attribute of element, in name order,
// SetAttributeValue(currentIndex, name, value). False when the text would
// reach DOC_TEXT_LIMIT.
bool WriteAttributes(const CImplQorXMLObject& element, CXmlDoc& doc);

// Appends element after the cursor's current element, with its attributes,
// and then each child below it, depth first, through AppendElement and
// SetAttributeValue; the element ends as the current element. A child that
// is not a CImplQorXMLObject (a host's own implementation) offers only its
// name, so it is written as an element with that name and nothing else.
// False when the text would reach DOC_TEXT_LIMIT.
bool WriteElement(CImplQorXMLObject& element, CXmlDoc& doc);

// The serialised text of the tree under root: XML_DECLARATION directly
// followed by the tree exactly as WriteElement lays it out (written in one
// pass when every name is a plain word). False (text unspecified) when the
// text would reach DOC_TEXT_LIMIT.
bool SerialiseTree(CImplQorXMLObject& root, WideString& text);

// Takes the serialised text in pieces, in order.
class CUnitSink {
public:
    // False stops the writing.
    virtual bool Take(const WideChar* units, size_t count) = 0;

protected:
    ~CUnitSink() = default;
};

// The same text handed to sink in blocks as it is written, with no copy of
// the whole. False when the sink refused a block or the text would reach
// DOC_TEXT_LIMIT.
bool SerialiseTree(CImplQorXMLObject& root, CUnitSink& sink);

}  // namespace qor
