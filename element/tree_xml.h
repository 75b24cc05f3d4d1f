// Element trees from XML documents: the loader that fills elements from a
// parsed CXmlDoc. It walks the tree with an explicit stack, so no depth of
// nesting reaches the thread's stack. The functions here may throw
// std::bad_alloc; the interface methods that use them catch it and report
// failure.
#pragma once

#include <cstdint>

#include "element/element_object.h"
#include "engine/xml_doc.h"

namespace qor {

// The name and attributes of the cursor's current element: element.name is
// assigned; each attribute of the start tag is set by name, so a name given
// twice keeps its first value. Returns 1.
int32_t ReadElementData(CImplQorXMLObject& element, CXmlDoc& doc);

// Fills element from the cursor's current element and its whole subtree,
// children in document order, each created with one reference held by its
// parent. The cursor ends where it began. Returns 1. On std::bad_alloc the
// children created so far are released before it propagates; element itself
// may then hold a partial name, attributes and children.
int32_t LoadElement(CImplQorXMLObject& element, CXmlDoc& doc);

// Replaces target's name, attributes and children by those of the cursor's
// current element (the root found after a successful parse) and its
// subtree. The new tree is built apart first and moved in only when it is
// complete, so when memory runs out (std::bad_alloc) target is untouched.
// target keeps its identity and reference count. Returns 1.
int32_t LoadDocumentRoot(CImplQorXMLObject& target, CXmlDoc& doc);

}  // namespace qor
