#include "engine/xml_doc.h"

#include <algorithm>

#include "engine/tokenizer.h"

namespace qor {

namespace {

// A name inside a pattern runs to the first of " =/[]" or the end.
const WideChar* SkipPatternName(const WideChar* p) {
    while (!IsRequestNameEnd(*p)) ++p;
    return p;
}

// Reads a predicate from just after its "["; returns the unit after its
// "]", or null when it is malformed.
const WideChar* SkipPredicate(const WideChar* p) {
    if (*p == u'@') {
        p = SkipPatternName(p + 1);
        if (*p == u'=') {
            ++p;
            if (*p == u'\'' || *p == u'"') {
                const WideChar quote = *p++;
                while (*p != 0 && *p != quote) ++p;
                if (*p == 0) return nullptr;
                ++p;
            } else {
                while (*p != 0 && *p != u']') ++p;
            }
        }
    } else {
        // An index such as "3" is one of these plain predicates.
        p = SkipPatternName(p);
    }
    return *p == u']' ? p + 1 : nullptr;
}

// The length of a zero-terminated text, four units a step: it never reads a
// unit after the terminator, and runs about three times as fast on long
// texts as the unit-by-unit loop of the character traits.
size_t TextLength(const WideChar* text) {
    size_t n = 0;
    for (;; n += 4) {
        if (text[n] == 0) return n;
        if (text[n + 1] == 0) return n + 1;
        if (text[n + 2] == 0) return n + 2;
        if (text[n + 3] == 0) return n + 3;
    }
}

}  // namespace

NamePattern ParseNamePattern(const WideChar* pattern) {
    if (pattern == nullptr || pattern[0] == 0) return {PATTERN_ANY, pattern};
    if (pattern[0] == u'/') return {PATTERN_ABSOLUTE, pattern};
    const WideChar* p = pattern;
    for (bool firstStep = true;; firstStep = false) {
        if (!firstStep && *p == u'@') {
            p = SkipPatternName(p + 1);
            return {*p == 0 ? PATTERN_RELATIVE : PATTERN_MALFORMED, pattern};
        }
        p = SkipPatternName(p);
        if (*p == u'[') {
            p = SkipPredicate(p + 1);
            if (p == nullptr) return {PATTERN_MALFORMED, pattern};
        }
        if (*p == 0) return {PATTERN_RELATIVE, pattern};
        if (*p != u'/' || p[1] == 0) return {PATTERN_MALFORMED, pattern};
        ++p;
    }
}

CXmlDoc::CXmlDoc() {
    // A constructor that throws runs no destructor.
    try {
        SetDocumentText(nullptr);
    } catch (...) {
        FreeElementTable();
        throw;
    }
}

CXmlDoc::~CXmlDoc() {
    FreeElementTable();
}

void CXmlDoc::FreeElementTable() {
    ElementTable& table = elementTable;
    // Every slot of the list is either a page or null, also after a growth
    // step that ran out of memory half way, so freeing all slots is exact.
    for (int32_t p = 0; p < table.pageListCapacity; ++p) delete[] table.pages[p];
    delete[] table.pages;
    table.pages = nullptr;
    table.entryCapacity = 0;
    table.pageListCapacity = 0;
}

bool CXmlDoc::SetDocumentText(const WideChar* text) {
    if (text != nullptr) {
        const size_t length = TextLength(text);
        // Offsets are signed 32-bit: such a text could not be indexed, and
        // the document keeps its text, index and log.
        if (length > DOC_TEXT_LIMIT) return false;
        docText.assign(text, length);
    } else {
        WideString().swap(docText);
        FreeElementTable();
    }
    resultLog.clear();
    return ParseDocument();
}

void CXmlDoc::GrowElementTable(int32_t n) {
    ElementTable& table = elementTable;
    const int32_t lastPage =
        table.entryCapacity == 0 ? 0 : (table.entryCapacity - 1) >> ELEMENT_PAGE_SHIFT;
    int32_t target = (n - 1) >> ELEMENT_PAGE_SHIFT;
    if (target > lastPage + 1) {
        // One call adds at most one page.
        target = lastPage + 1;
        n = (lastPage + 2) * ELEMENT_PAGE_SIZE;
    }
    if (table.pageListCapacity <= target) {
        const int32_t slots = target * 2 + 4;
        ElementEntry** list = new ElementEntry*[size_t(slots)]();
        const int32_t existing = table.entryCapacity == 0 ? 0 : lastPage + 1;
        std::copy(table.pages, table.pages + existing, list);
        delete[] table.pages;
        table.pages = list;
        table.pageListCapacity = slots;
    }
    const int32_t inLast = table.entryCapacity - lastPage * ELEMENT_PAGE_SIZE;
    if (lastPage < target && inLast < ELEMENT_PAGE_SIZE) {
        // Every page below the last is full.
        ElementEntry* full = new ElementEntry[ELEMENT_PAGE_SIZE];
        if (inLast != 0) std::copy(table.pages[lastPage], table.pages[lastPage] + inLast, full);
        delete[] table.pages[lastPage];
        table.pages[lastPage] = full;
    }
    const int32_t inTarget = n - target * ELEMENT_PAGE_SIZE;
    ElementEntry* page = new ElementEntry[size_t(inTarget)];
    if (target == lastPage && inLast != 0) {
        std::copy(table.pages[lastPage], table.pages[lastPage] + std::min(inLast, inTarget), page);
    }
    // The slot holds the page being replaced, or null.
    delete[] table.pages[target];
    table.pages[target] = page;
    table.entryCapacity = n;
}

void CXmlDoc::ResetCursor() {
    parentIndex = 0;
    currentIndex = 0;
    childIndex = 0;
    nodeKind = 0;
    nodeStart = 0;
    nodeLength = 0;
}

void CXmlDoc::ResetChildCursor() {
    childIndex = 0;
    nodeStart = 0;
    nodeLength = 0;
    nodeKind = currentIndex != 0 ? 1 : 0;
}

bool CXmlDoc::FindNextElement(const WideChar* name) {
    const int32_t m = MatchSibling(parentIndex, currentIndex, name);
    if (m == 0) return false;
    currentIndex = m;
    parentIndex = EntryAt(m).parent;
    childIndex = 0;
    nodeStart = 0;
    nodeLength = 0;
    nodeKind = 1;
    return true;
}

bool CXmlDoc::FindChildElement(const WideChar* name) {
    if (currentIndex == 0) FindNextElement(nullptr);
    const int32_t m = MatchSibling(currentIndex, childIndex, name);
    if (m == 0) return false;
    childIndex = m;
    currentIndex = EntryAt(m).parent;
    parentIndex = EntryAt(currentIndex).parent;
    nodeStart = 0;
    nodeLength = 0;
    nodeKind = currentIndex != 0 ? 1 : 0;
    return true;
}

void CXmlDoc::EnterElement() {
    if (currentIndex == 0 || nodeKind != 1) return;
    parentIndex = currentIndex;
    currentIndex = childIndex;
    childIndex = 0;
    nodeStart = 0;
    nodeLength = 0;
    nodeKind = currentIndex != 0 ? 1 : 0;
}

void CXmlDoc::LeaveElement() {
    if (parentIndex == 0) return;
    childIndex = currentIndex;
    currentIndex = parentIndex;
    parentIndex = EntryAt(currentIndex).parent;
    nodeStart = 0;
    nodeLength = 0;
    nodeKind = 1;
}

CXmlDoc::NameSpan CXmlDoc::ElementNameSpan(int32_t index) const {
    const WideChar* text = docText.c_str();
    int32_t p = EntryAt(index).textStart + 1;
    while (IsXmlWhitespace(text[p])) ++p;
    if (text[p] == 0) return {p, 0};
    if (IsNameDelimiter(text[p])) return {p, 1};
    int32_t end = p;
    while (text[end] != 0 && !IsNameDelimiter(text[end])) ++end;
    return {p, end - p};
}

int32_t CXmlDoc::MatchSibling(int32_t parent, int32_t after, const WideChar* pattern) const {
    int32_t m = after != 0 ? EntryAt(after).nextSibling : EntryAt(parent).firstChild;
    const NamePattern wanted = ParseNamePattern(pattern);
    if (wanted.kind == PATTERN_ANY) return m;
    if (wanted.kind != PATTERN_RELATIVE) return 0;
    // Only the first step's name narrows the match; it is compared in place,
    // as a prefix of the pattern that must end where a step name ends.
    const WideChar* text = docText.c_str();
    for (; m != 0; m = EntryAt(m).nextSibling) {
        const NameSpan name = ElementNameSpan(m);
        int32_t k = 0;
        while (k < name.length && pattern[k] == text[name.start + k]) ++k;
        if (k == name.length && IsRequestNameEnd(pattern[k])) return m;
    }
    return 0;
}

}  // namespace qor
