// Checks that a document's element index is consistent with its text: every
// entry lies inside the text, children inside their parents, sibling chains
// and their links agree, and every element is in exactly one chain. Walks
// iteratively, so it also serves deeply nested documents.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/xml_doc.h"

namespace qor {

inline testing::AssertionResult IndexIsConsistent(const CXmlDoc& doc) {
    const int64_t length = int64_t(doc.docText.size());
    const int32_t used = doc.usedEntries;
    if (used < 1 || used > doc.elementTable.EntryCapacity()) {
        return testing::AssertionFailure() << "usedEntries " << used << " of "
                                           << doc.elementTable.EntryCapacity();
    }
    const ElementEntry& root = doc.EntryAt(0);
    if (root.textStart != 0 || root.textLength != length || root.startTagLength != 0 ||
        root.endTagLength != 0 || root.depth != 0 || root.parent != 0 || root.nextSibling != 0 ||
        root.prevSibling != 0 || (root.flags & ~uint32_t(DOC_ILL_FORMED)) != 0) {
        return testing::AssertionFailure() << "entry 0 is not the document record";
    }
    for (int32_t i = 1; i < used; ++i) {
        const ElementEntry& e = doc.EntryAt(i);
        auto fail = [&]() { return testing::AssertionFailure() << "entry " << i << ": "; };
        if (e.textStart < 0 || int64_t(e.textStart) + e.textLength > length) {
            return fail() << "outside the text";
        }
        if (doc.docText[size_t(e.textStart)] != u'<') return fail() << "does not begin with <";
        if (e.startTagLength < 1 || e.startTagLength > e.textLength || e.endTagLength < 0) {
            return fail() << "tag lengths " << e.startTagLength << "/" << e.endTagLength;
        }
        const size_t end = size_t(e.textStart) + size_t(e.textLength);
        if (doc.docText[size_t(e.textStart) + size_t(e.startTagLength) - 1] != u'>') {
            return fail() << "start tag does not end with >";
        }
        if (e.endTagLength == 0) {
            if (e.textLength != e.startTagLength) return fail() << "content without an end tag";
        } else {
            if (e.textLength < e.startTagLength + e.endTagLength) return fail() << "tags overlap";
            if (doc.docText.compare(end - size_t(e.endTagLength), 2, QOR_TEXT("</")) != 0 ||
                doc.docText[end - 1] != u'>') {
                return fail() << "end tag is not </...>";
            }
        }
        if ((e.flags & ENTRY_UNENDED) && (e.endTagLength != 0 || e.firstChild != 0)) {
            return fail() << "an unended element keeps content";
        }
        if (e.flags & DOC_ILL_FORMED) return fail() << "document flag on an element";
    }
    // Every chain, from each entry's first child; each element seen once.
    std::vector<char> seen(size_t(used), 0);
    for (int32_t p = 0; p < used; ++p) {
        const ElementEntry& parent = doc.EntryAt(p);
        const int32_t first = parent.firstChild;
        if (first == 0) continue;
        const int64_t parentEnd = int64_t(parent.textStart) + parent.textLength;
        int32_t previous = 0;
        int64_t previousEnd = p == 0 ? 0 : int64_t(parent.textStart) + parent.startTagLength;
        for (int32_t c = first; c != 0; c = doc.EntryAt(c).nextSibling) {
            auto fail = [&]() {
                return testing::AssertionFailure() << "child " << c << " of " << p << ": ";
            };
            if (c <= 0 || c >= used) return fail() << "index out of range";
            if (seen[size_t(c)]) return fail() << "in two chains, or a cycle";
            seen[size_t(c)] = 1;
            const ElementEntry& e = doc.EntryAt(c);
            if (e.parent != p) return fail() << "parent link " << e.parent;
            if (((e.flags & ENTRY_FIRST_CHILD) != 0) != (c == first)) {
                return fail() << "ENTRY_FIRST_CHILD mark";
            }
            if (c != first && e.prevSibling != previous) return fail() << "prevSibling link";
            if (e.textStart < previousEnd) return fail() << "overlaps what comes before it";
            if (p != 0 && int64_t(e.textStart) + e.textLength >
                              parentEnd - doc.EntryAt(p).endTagLength) {
                return fail() << "not inside its parent";
            }
            if (p != 0 && e.depth <= parent.depth) return fail() << "depth not below the parent's";
            previous = c;
            previousEnd = int64_t(e.textStart) + e.textLength;
        }
        if (doc.EntryAt(first).prevSibling != previous) {
            return testing::AssertionFailure() << "first child of " << p
                                               << " does not name the last";
        }
    }
    for (int32_t i = 1; i < used; ++i) {
        if (!seen[size_t(i)]) return testing::AssertionFailure() << "entry " << i << " in no chain";
    }
    return testing::AssertionSuccess();
}

}  // namespace qor
