// SPDX-License-Identifier: MIT
// Checks that a parsed document's element index describes its text, and
// walks the whole document with the cursor, reading every name and
// attribute. Shared by the targets that parse.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/xml_doc.h"
#include "fuzz/fuzz_input.h"
#include "tests/common/index_check.h"

namespace qor::fuzz {

// The index describes the text (tests/common/index_check.h).
inline void CheckIndex(const CXmlDoc& doc) {
    const std::string fault = FindIndexFault(doc);
    if (!fault.empty()) std::fprintf(stderr, "index fault: %s\n", fault.c_str());
    FUZZ_CHECK(fault.empty());
}

// The verdict of a parse follows from the index it left.
inline void CheckVerdict(const CXmlDoc& doc, bool wellFormed) {
    const ElementEntry& root = doc.EntryAt(0);
    bool expected = (root.flags & DOC_ILL_FORMED) == 0 && root.firstChild != 0 &&
                    doc.EntryAt(root.firstChild).nextSibling == 0;
    FUZZ_CHECK(wellFormed == expected);
    FUZZ_CHECK(doc.parentIndex == 0 && doc.currentIndex == 0 && doc.childIndex == 0);
}

// Walks every element in document order with the cursor, as the loader
// does but without recursion, reading its name and all its attributes. The
// walk must visit the entries in index order, each once.
inline void WalkWithCursor(CXmlDoc& doc) {
    constexpr int32_t ATTRIBUTE_LIMIT = 4096;
    int32_t visited = 0;
    int32_t expectedIndex = 1;
    doc.ResetCursor();
    bool more = doc.FindNextElement(nullptr);
    while (more) {
        FUZZ_CHECK(doc.currentIndex == expectedIndex);
        ++expectedIndex;
        ++visited;
        FUZZ_CHECK(doc.IsOnElement());
        WideString name = doc.GetElementName();
        FUZZ_CHECK(name == doc.ElementNameAt(doc.currentIndex));
        for (int32_t n = 0; n < ATTRIBUTE_LIMIT; ++n) {
            WideString attribute = doc.GetAttributeNameAt(n);
            if (attribute.empty()) break;
            WideString value = doc.GetAttributeValue(doc.currentIndex, attribute.c_str());
            // Decoding never lengthens a value: a reference is longer than
            // the one or two units it stands for.
            FUZZ_CHECK(value.size() <= doc.docText.size());
        }
        doc.ResetChildCursor();
        if (doc.FindChildElement(nullptr)) {
            doc.EnterElement();
            continue;
        }
        // No child: the next sibling, else the next sibling of the nearest
        // ancestor that has one.
        while (!(more = doc.FindNextElement(nullptr)) && doc.parentIndex != 0) {
            doc.LeaveElement();
        }
    }
    FUZZ_CHECK(visited == doc.usedEntries - 1);
}

}  // namespace qor::fuzz
