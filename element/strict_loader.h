// SPDX-License-Identifier: MIT
// The strict loader: an element tree built while the text is scanned once.
//
// LoadXml and LoadFile take only texts that the tolerant parser finds
// well-formed, so they need neither its repairs nor its index. This pass
// builds the tree straight from the text and gives up at the first fault.
// It reads every node exactly as the tolerant parser's node scanner does
// (the nodes it does not handle itself, such as document type declarations
// and start tags of unusual shape, are cut by that scanner), so a fault it
// meets is a fault there too, and each element gets what the tolerant
// loader's reading operations would give it. The tests and the fuzz targets
// hold the two loaders to each other on every input.
#pragma once

#include <cstdint>

#include "element/element_object.h"
#include "element/owned_reference.h"
#include "runtime/wide_string.h"

namespace qor {

enum class StrictLoad {
    LOADED,   // well-formed: root holds the tree
    FAULT,    // not well-formed: the tolerant loader would return 0
    UNSURE,   // the pass cannot tell here: load the text another way
};

// The UTF-16 text [begin, end): *end is 0 and no unit before it is. root
// gets a new element holding the document element's name, attributes and
// children, its attributes in a block of its own (MoveInLoadedRoot can take
// them). May throw std::bad_alloc; nothing is kept then.
StrictLoad LoadStrictText(const WideChar* begin, const WideChar* end,
                          COwnedReference<CImplQorXMLObject>& root);

// The same over UTF-8 bytes [begin, end), *end being 0 and no byte before it:
// the tree of the UTF-16 text they decode to. UNSURE when they are not valid
// UTF-8 where it matters, or hold a node this pass leaves to the node
// scanner, which reads only UTF-16: decode them and load that text instead.
StrictLoad LoadStrictUtf8(const unsigned char* begin, const unsigned char* end,
                          COwnedReference<CImplQorXMLObject>& root);

// LoadStrictUtf8 by the copy of the pass it would choose by the text: with
// shuffle, the one built for SSSE3 (the other where the processor lacks
// it). The tests hold each to the other on every text.
StrictLoad LoadStrictUtf8By(bool shuffle, const unsigned char* begin, const unsigned char* end,
                            COwnedReference<CImplQorXMLObject>& root);

// The same over bytes [begin, end) of code page codePage, *end being 0 and
// no byte before it: the tree of the text the platform's conversion decodes
// them to. UNSURE when the code page has no table that decodes it here, its
// table cannot be read as bytes, or the bytes hold anything but characters
// that map one-to-one (see CCodePageReading) or a node this pass leaves to
// the node scanner: decode them and load that text instead.
StrictLoad LoadStrictCodePage(uint32_t codePage, const unsigned char* begin, const unsigned char* end,
                              COwnedReference<CImplQorXMLObject>& root);

// The length of the zero-terminated text.
size_t StrictTextLength(const WideChar* text);

}  // namespace qor
