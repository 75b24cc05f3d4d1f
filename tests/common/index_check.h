// SPDX-License-Identifier: MIT
// Whether a document's element index describes its text: entry 0 covers the
// text; every element lies inside the text and inside its parent's content
// and begins and ends where its tags do; sibling chains are linked both
// ways, ordered by position, and together reach every entry exactly once.
// Walks iteratively, so it also serves deeply nested documents. Shared by
// the tests and the fuzz targets, so it depends on no test framework.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/xml_doc.h"

namespace qor {

// Empty when the index is consistent; otherwise the first fault found.
inline std::string FindIndexFault(const CXmlDoc& doc) {
    const WideString& text = doc.docText;
    const int64_t length = int64_t(text.size());
    const int32_t used = doc.usedEntries;
    if (used < 1 || used > doc.elementTable.EntryCapacity()) {
        return "usedEntries " + std::to_string(used) + " of " +
               std::to_string(doc.elementTable.EntryCapacity());
    }
    const ElementEntry& root = doc.EntryAt(0);
    if (root.textStart != 0 || root.textLength != length || root.startTagLength != 0 ||
        root.endTagLength != 0 || root.depth != 0 || root.parent != 0 || root.nextSibling != 0 ||
        root.prevSibling != 0 || (root.flags & ~uint32_t(DOC_ILL_FORMED)) != 0) {
        return "entry 0 is not the document record";
    }
    for (int32_t i = 1; i < used; ++i) {
        const ElementEntry& e = doc.EntryAt(i);
        const std::string at = "entry " + std::to_string(i) + ": ";
        if (e.textStart < 0 || e.textLength < 0 || int64_t(e.textStart) + e.textLength > length) {
            return at + "outside the text";
        }
        if (e.startTagLength < 2 || e.startTagLength > e.textLength || e.endTagLength < 0) {
            return at + "tag lengths " + std::to_string(e.startTagLength) + "/" +
                   std::to_string(e.endTagLength);
        }
        const size_t start = size_t(e.textStart);
        const size_t end = start + size_t(e.textLength);
        if (text[start] != u'<') return at + "does not begin with <";
        if (text[start + size_t(e.startTagLength) - 1] != u'>') {
            return at + "start tag does not end with >";
        }
        if (e.endTagLength == 0) {
            if (e.textLength != e.startTagLength) return at + "content without an end tag";
        } else {
            if (e.textLength < e.startTagLength + e.endTagLength) return at + "tags overlap";
            const size_t endTag = end - size_t(e.endTagLength);
            if (text[endTag] != u'<' || text[endTag + 1] != u'/' || text[end - 1] != u'>') {
                return at + "end tag is not </...>";
            }
        }
        if ((e.flags & ENTRY_UNENDED) && (e.endTagLength != 0 || e.firstChild != 0)) {
            return at + "an unended element keeps content";
        }
        if ((e.flags & ~uint32_t(ENTRY_FIRST_CHILD | ENTRY_UNENDED)) != 0) {
            return at + "flags " + std::to_string(e.flags);
        }
        // Entries are numbered in the order they were added, parents first.
        if (e.parent < 0 || e.parent >= i) return at + "parent " + std::to_string(e.parent);
        if (e.depth < 0) return at + "negative depth";
        if (e.parent != 0 && e.depth <= doc.EntryAt(e.parent).depth) {
            return at + "depth not below the parent's";
        }
    }
    std::vector<char> seen(size_t(used), 0);
    for (int32_t p = 0; p < used; ++p) {
        const ElementEntry& parent = doc.EntryAt(p);
        const int32_t first = parent.firstChild;
        if (first == 0) continue;
        const int64_t contentStart = int64_t(parent.textStart) + parent.startTagLength;
        const int64_t contentEnd =
            int64_t(parent.textStart) + parent.textLength - parent.endTagLength;
        int64_t previousEnd = contentStart;
        int32_t previous = 0;
        for (int32_t c = first; c != 0; c = doc.EntryAt(c).nextSibling) {
            const std::string at = "child " + std::to_string(c) + " of " + std::to_string(p) + ": ";
            if (c <= p || c >= used) return at + "index out of range";
            if (seen[size_t(c)]) return at + "in two chains, or a cycle";
            seen[size_t(c)] = 1;
            const ElementEntry& e = doc.EntryAt(c);
            if (e.parent != p) return at + "parent link " + std::to_string(e.parent);
            if (((e.flags & ENTRY_FIRST_CHILD) != 0) != (c == first)) {
                return at + "ENTRY_FIRST_CHILD mark";
            }
            if (c != first && e.prevSibling != previous) return at + "prevSibling link";
            if (e.textStart < previousEnd) return at + "overlaps what comes before it";
            if (int64_t(e.textStart) + e.textLength > contentEnd) {
                return at + "not inside its parent";
            }
            previous = c;
            previousEnd = int64_t(e.textStart) + e.textLength;
        }
        if (doc.EntryAt(first).prevSibling != previous) {
            return "first child of " + std::to_string(p) + " does not name the last";
        }
    }
    for (int32_t i = 1; i < used; ++i) {
        if (!seen[size_t(i)]) return "entry " + std::to_string(i) + " in no chain";
    }
    return std::string();
}

}  // namespace qor
