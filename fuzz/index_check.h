// Checks that a parsed document's element index describes its text, and
// walks the whole document with the cursor, reading every name and
// attribute. Shared by the targets that parse.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/xml_doc.h"
#include "fuzz/fuzz_input.h"

namespace qor::fuzz {

// Entry 0 covers the text; every element lies inside the text and inside
// its parent's content; sibling chains are linked both ways, ordered by
// position, and together reach every entry exactly once.
inline void CheckIndex(const CXmlDoc& doc) {
    const int64_t textLength = static_cast<int64_t>(doc.docText.size());
    const int32_t used = doc.usedEntries;
    FUZZ_CHECK(used >= 1);
    FUZZ_CHECK(used <= doc.elementTable.EntryCapacity());

    const ElementEntry& root = doc.EntryAt(0);
    FUZZ_CHECK(root.textStart == 0);
    FUZZ_CHECK(root.textLength == textLength);
    FUZZ_CHECK(root.startTagLength == 0 && root.endTagLength == 0);
    FUZZ_CHECK(root.depth == 0 && root.parent == 0);
    FUZZ_CHECK(root.nextSibling == 0 && root.prevSibling == 0);
    FUZZ_CHECK((root.flags & ~DOC_ILL_FORMED) == 0);

    for (int32_t i = 1; i < used; ++i) {
        const ElementEntry& e = doc.EntryAt(i);
        FUZZ_CHECK(e.textStart >= 0 && e.startTagLength >= 2 && e.endTagLength >= 0);
        FUZZ_CHECK(e.textLength >= e.startTagLength + e.endTagLength);
        FUZZ_CHECK(static_cast<int64_t>(e.textStart) + e.textLength <= textLength);
        FUZZ_CHECK(doc.docText[e.textStart] == u'<');
        FUZZ_CHECK(doc.docText[e.textStart + e.startTagLength - 1] == u'>');
        if (e.endTagLength > 0) {
            int32_t endTag = e.textStart + e.textLength - e.endTagLength;
            FUZZ_CHECK(doc.docText[endTag] == u'<' && doc.docText[endTag + 1] == u'/');
            FUZZ_CHECK(doc.docText[e.textStart + e.textLength - 1] == u'>');
        }
        if ((e.flags & ENTRY_UNENDED) != 0) {
            FUZZ_CHECK(e.endTagLength == 0 && e.textLength == e.startTagLength);
            FUZZ_CHECK(e.firstChild == 0);
        }
        FUZZ_CHECK((e.flags & ~(ENTRY_FIRST_CHILD | ENTRY_UNENDED)) == 0);
        // A parse numbers elements in the order of their start tags.
        FUZZ_CHECK(e.parent >= 0 && e.parent < i);
        FUZZ_CHECK(e.depth >= 0);
        if (e.parent != 0) FUZZ_CHECK(e.depth > doc.EntryAt(e.parent).depth);
    }

    std::vector<uint8_t> reached(static_cast<size_t>(used), 0);
    reached[0] = 1;
    for (int32_t p = 0; p < used; ++p) {
        const ElementEntry& parent = doc.EntryAt(p);
        if (parent.firstChild == 0) continue;
        FUZZ_CHECK(parent.firstChild > p && parent.firstChild < used);
        const int64_t contentStart = static_cast<int64_t>(parent.textStart) + parent.startTagLength;
        const int64_t contentEnd =
            static_cast<int64_t>(parent.textStart) + parent.textLength - parent.endTagLength;
        int64_t previousEnd = contentStart;
        int32_t previous = 0;
        for (int32_t c = parent.firstChild; c != 0;) {
            FUZZ_CHECK(c > 0 && c < used);
            FUZZ_CHECK(reached[c] == 0);  // no cycle, no entry in two chains
            reached[c] = 1;
            const ElementEntry& child = doc.EntryAt(c);
            FUZZ_CHECK(child.parent == p);
            FUZZ_CHECK(child.textStart >= previousEnd);
            FUZZ_CHECK(static_cast<int64_t>(child.textStart) + child.textLength <= contentEnd);
            bool first = previous == 0;
            FUZZ_CHECK(((child.flags & ENTRY_FIRST_CHILD) != 0) == first);
            if (!first) FUZZ_CHECK(child.prevSibling == previous);
            previousEnd = static_cast<int64_t>(child.textStart) + child.textLength;
            previous = c;
            c = child.nextSibling;
        }
        // The first child's backward link names the last child.
        FUZZ_CHECK(doc.EntryAt(parent.firstChild).prevSibling == previous);
    }
    for (int32_t i = 1; i < used; ++i) FUZZ_CHECK(reached[i] == 1);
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
