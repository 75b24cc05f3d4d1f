// SPDX-License-Identifier: MIT
// One XML document: a single UTF-16 text, a paged index of its elements, a
// cursor over the index and a result log. Names and values are never copied
// out of the text; the index only records where each element lies.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/result_log.h"
#include "runtime/wide_string.h"

namespace qor {

// Entry flags.
enum : uint32_t {
    ENTRY_FIRST_CHILD = 0x80000,
    ENTRY_UNENDED = 0x100000,
    DOC_ILL_FORMED = 0x800000,   // entry 0 only
};

// AppendElement flags.
enum : uint32_t {
    APPEND_NO_LINE_BREAK = 0x2,
};

// One element of the index. Tag lengths and the depth have fields of their
// own, as wide as the text offsets, so no length or depth the text can hold
// overflows into a neighbour.
struct ElementEntry {
    int32_t textStart;       // offset of the element's '<'
    int32_t textLength;      // through the end tag's '>', or the start tag alone
    int32_t startTagLength;  // '<' through '>' of the start tag
    int32_t endTagLength;    // '<' through '>' of the end tag; 0 when none
    int32_t depth;           // open elements when the start tag was read
    uint32_t flags;          // ENTRY_*
    int32_t parent;          // 0 for a top-level element
    int32_t firstChild;      // 0 when none
    int32_t nextSibling;     // 0 for the last one
    int32_t prevSibling;     // for the first child: the last child
};

constexpr int32_t ELEMENT_PAGE_SHIFT = 16;
constexpr int32_t ELEMENT_PAGE_SIZE = 1 << ELEMENT_PAGE_SHIFT;

// The element index: entry i lies in page i >> 16 at slot i & 0xFFFF. The
// table owns its pages; every page below the last is full, and a full page
// never moves, so an entry reference stays valid while the table grows.
class ElementTable {
public:
    ElementEntry& EntryAt(int32_t index) {
        return pages[size_t(index >> ELEMENT_PAGE_SHIFT)][index & (ELEMENT_PAGE_SIZE - 1)];
    }
    const ElementEntry& EntryAt(int32_t index) const {
        return pages[size_t(index >> ELEMENT_PAGE_SHIFT)][index & (ELEMENT_PAGE_SIZE - 1)];
    }
    // Enlarges the table to n entries (n above EntryCapacity()), adding at
    // most one page: to fewer entries when n lies more than a page beyond
    // the last one. New entries are not initialised. On std::bad_alloc the
    // table keeps every entry it had.
    void Grow(int32_t n);
    // Frees every page and the page list.
    void Clear();

    int32_t EntryCapacity() const { return entryCapacity; }
    int32_t PageListCapacity() const { return int32_t(pages.size()); }
    const ElementEntry* Page(int32_t page) const { return pages[size_t(page)].get(); }

private:
    std::vector<std::unique_ptr<ElementEntry[]>> pages;  // null slots beyond the last page
    int32_t entryCapacity = 0;
};

// Texts of 2^31 units or more cannot be indexed with 32-bit offsets.
constexpr size_t DOC_TEXT_LIMIT = 0x7FFFFFFF;

// How FindNextElement and FindChildElement read their name argument.
enum : int32_t {
    PATTERN_ANY = 0,        // null or empty: every element matches
    PATTERN_ABSOLUTE = 1,   // begins with "/": nothing matches
    PATTERN_RELATIVE = 2,   // steps separated by "/": the first step's name is compared
    PATTERN_MALFORMED = 3,  // nothing matches
};

struct NamePattern {
    int32_t kind;
    const WideChar* text;  // borrowed: the pattern as given
};

// Classifies a name pattern; `pattern` may be null.
NamePattern ParseNamePattern(const WideChar* pattern);

// What the cursor stands on (nodeKind).
enum : int32_t {
    CURSOR_ON_NOTHING = 0,  // before the first child of parentIndex
    CURSOR_ON_ELEMENT = 1,  // on currentIndex
};

class CXmlDoc {
public:
    CXmlDoc();
    CXmlDoc(const CXmlDoc&) = delete;
    CXmlDoc& operator=(const CXmlDoc&) = delete;

    WideString docText;
    ResultLog resultLog;
    // The cursor: read freely, written only through SetCursor, which keeps
    // nodeKind, nodeStart and nodeLength in step with currentIndex.
    int32_t parentIndex = 0;
    int32_t currentIndex = 0;
    int32_t childIndex = 0;
    int32_t usedEntries = 0;
    int32_t nodeKind = CURSOR_ON_NOTHING;
    int32_t nodeStart = 0;   // no step places the cursor on a non-element node
    int32_t nodeLength = 0;
    uint32_t docFlags = 0;
    ElementTable elementTable;

    // Document, index and cursor.
    bool SetDocumentText(const WideChar* text);
    ElementEntry& EntryAt(int32_t index) { return elementTable.EntryAt(index); }
    const ElementEntry& EntryAt(int32_t index) const { return elementTable.EntryAt(index); }
    void GrowElementTable(int32_t n) { elementTable.Grow(n); }
    // Room for entry usedEntries: when the table is full it grows by half
    // the entries in use.
    void ReserveEntry() {
        if (usedEntries == elementTable.EntryCapacity()) {
            GrowElementTable(usedEntries + usedEntries / 2);
        }
    }
    // Every cursor step ends here: the cursor stands on `current` (0 for
    // none) among the children of `parent`, with `child` its last found
    // child.
    void SetCursor(int32_t parent, int32_t current, int32_t child) {
        parentIndex = parent;
        currentIndex = current;
        childIndex = child;
        nodeKind = current != 0 ? CURSOR_ON_ELEMENT : CURSOR_ON_NOTHING;
        nodeStart = 0;
        nodeLength = 0;
    }
    bool IsOnElement() const { return nodeKind == CURSOR_ON_ELEMENT; }
    void ResetCursor() { SetCursor(0, 0, 0); }
    void ResetChildCursor() { SetCursor(parentIndex, currentIndex, 0); }
    bool FindNextElement(const WideChar* name);
    bool FindChildElement(const WideChar* name);
    void EnterElement();
    void LeaveElement();
    int32_t MatchSibling(int32_t parent, int32_t after, const WideChar* pattern) const;

    // Where the name of element `index` (not 0) lies in docText: after the
    // '<' and any whitespace, up to a name delimiter; a delimiter right
    // there is a one-unit name; length 0 at the end of the text.
    struct NameSpan {
        int32_t start;
        int32_t length;
    };
    NameSpan ElementNameSpan(int32_t index) const;

    // Parsing. Should memory run out, ParseDocument lets std::bad_alloc
    // pass, leaving an index without elements; the document stays
    // destructible whatever step failed.
    bool ParseDocument();

    // Reading.
    WideString ElementNameAt(int32_t index) const;
    WideString GetElementName() const;
    WideString GetAttributeNameAt(int32_t n) const;
    WideString GetAttributeValue(int32_t index, const WideChar* name) const;

    // Building and editing.
    bool AppendElement(const WideChar* name, uint32_t flags);
    bool SetAttributeValue(int32_t index, const WideChar* name, const WideChar* value);
    void InsertText(int32_t pos, int32_t count, const WideString& newText);
    struct InsertResult {
        int32_t position;
        int32_t removed;
    };
    // Inserts a node's text as the child of parent after `after` (0: first;
    // then set to the sibling it follows), with a line break unless flags
    // hold APPEND_NO_LINE_BREAK. Gives where the node lies and how many
    // units of the old text it replaced; position -1 when the text would
    // reach DOC_TEXT_LIMIT.
    InsertResult InsertNodeText(int32_t parent, int32_t& after, WideString& text, uint32_t flags);
    void LinkEntry(int32_t parent, int32_t after, int32_t entry);
    void ShiftFollowing(int32_t start, int32_t delta);

private:
    void IndexText(int32_t length);  // ParseDocument's parse of a non-empty text
};

// ElementNameSpan of the tag whose '<' is at tagStart in text (zero-
// terminated), whether or not a document indexes it.
CXmlDoc::NameSpan ElementNameSpanAt(const WideChar* text, int32_t tagStart);

}  // namespace qor
