// SPDX-License-Identifier: MIT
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
// unit after the terminator, and long texts are common enough here that the
// unit-by-unit loop of the character traits shows in a load.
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
    SetDocumentText(nullptr);
}

void ElementTable::Clear() {
    decltype(pages)().swap(pages);
    entryCapacity = 0;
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
        elementTable.Clear();
    }
    resultLog.clear();
    return ParseDocument();
}

// Pages are made uninitialised (new[] of a plain struct), as whoever
// takes an entry writes all of it.
void ElementTable::Grow(int32_t n) {
    const int32_t lastPage = entryCapacity == 0 ? 0 : (entryCapacity - 1) >> ELEMENT_PAGE_SHIFT;
    int32_t target = (n - 1) >> ELEMENT_PAGE_SHIFT;
    if (target > lastPage + 1) {
        // One call adds at most one page.
        target = lastPage + 1;
        n = (lastPage + 2) * ELEMENT_PAGE_SIZE;
    }
    if (PageListCapacity() <= target) pages.resize(size_t(target) * 2 + 4);
    const int32_t inLast = entryCapacity - lastPage * ELEMENT_PAGE_SIZE;
    std::unique_ptr<ElementEntry[]>& last = pages[size_t(lastPage)];
    if (lastPage < target && inLast < ELEMENT_PAGE_SIZE) {
        // Every page below the last is full.
        std::unique_ptr<ElementEntry[]> full(new ElementEntry[ELEMENT_PAGE_SIZE]);
        if (inLast != 0) std::copy(last.get(), last.get() + inLast, full.get());
        last = std::move(full);
    }
    const int32_t inTarget = n - target * ELEMENT_PAGE_SIZE;
    std::unique_ptr<ElementEntry[]> page(new ElementEntry[size_t(inTarget)]);
    if (target == lastPage && inLast != 0) {
        std::copy(last.get(), last.get() + std::min(inLast, inTarget), page.get());
    }
    // The slot holds the page being replaced, or null.
    pages[size_t(target)] = std::move(page);
    entryCapacity = n;
}

bool CXmlDoc::FindNextElement(const WideChar* name) {
    const int32_t m = MatchSibling(parentIndex, currentIndex, name);
    if (m == 0) return false;
    SetCursor(EntryAt(m).parent, m, 0);
    return true;
}

bool CXmlDoc::FindChildElement(const WideChar* name) {
    if (currentIndex == 0) FindNextElement(nullptr);
    const int32_t m = MatchSibling(currentIndex, childIndex, name);
    if (m == 0) return false;
    const int32_t current = EntryAt(m).parent;
    SetCursor(EntryAt(current).parent, current, m);
    return true;
}

void CXmlDoc::EnterElement() {
    if (currentIndex == 0 || !IsOnElement()) return;
    SetCursor(currentIndex, childIndex, 0);
}

void CXmlDoc::LeaveElement() {
    if (parentIndex == 0) return;
    SetCursor(EntryAt(parentIndex).parent, parentIndex, currentIndex);
}

CXmlDoc::NameSpan CXmlDoc::ElementNameSpan(int32_t index) const {
    return ElementNameSpanAt(docText.c_str(), EntryAt(index).textStart);
}

CXmlDoc::NameSpan ElementNameSpanAt(const WideChar* text, int32_t tagStart) {
    int32_t p = tagStart + 1;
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
