// SPDX-License-Identifier: MIT
// The one-pass reader behind the element loader.
//
// ScanAttribute with a name returns a result that depends only on the first
// name token j of the tag that matches the request: from there on it reads
// the tokens after j with the same rules as a scan with no name, and stops
// within three of them ("=", the value, or whatever shows there is none).
// So a single walk settles the value of every name token as it passes, and
// each name reads the value of its first match. A name token never holds
// whitespace, "=" or "/" (they end it), so the request for a name can match
// an earlier token only when both are the same text, or when the earlier
// one is the part of it before a "[" or "]".
#include "engine/attribute_reader.h"

#include <cstdint>
#include <cstring>

#include "engine/tokenizer.h"

namespace qor {

namespace {

// TokenEquals(token a, the zero-terminated text of name b): a's units are
// the first units of b, and the unit of b after them ends b or is one of
// " =/[]".
bool RequestMatches(const WideChar* text, const AttributeSpan& a, const AttributeSpan& b,
                    bool noCase) {
    if (a.nameLength > b.nameLength) return false;
    if (a.nameLength < b.nameLength && !IsRequestNameEnd(text[b.nameStart + a.nameLength])) {
        return false;
    }
    const WideChar* token = text + a.nameStart;
    const WideChar* request = text + b.nameStart;
    if (noCase) return CompareNoCase(token, request, a.nameLength) == 0;
    return std::memcmp(token, request, size_t(a.nameLength) * sizeof(WideChar)) == 0;
}

// Case-blind keys fold "a" to "z" up to the first unit above U+007F and
// compare exactly from there, which is when CompareNoCase calls two texts
// equal.
uint32_t HashName(const WideChar* text, int32_t length, bool noCase) {
    uint32_t hash = 2166136261u;  // FNV-1a
    bool fold = noCase;
    for (int32_t k = 0; k < length; ++k) {
        WideChar c = text[k];
        if (c > 0x7F) fold = false;
        if (fold && c >= u'a' && c <= u'z') c = WideChar(c - (u'a' - u'A'));
        hash = (hash ^ uint32_t(c)) * 16777619u;
    }
    return hash;
}

// For many names: first[i] = the first name the request for name i
// matches, through a table of the first token of each whole name.
void FirstMatchesByHash(const WideChar* text, const std::vector<AttributeSpan>& names,
                        bool noCase, std::vector<int32_t>& first) {
    const size_t count = names.size();
    size_t slots = 16;
    while (slots < count * 2) slots *= 2;
    std::vector<int32_t> table(slots, -1);
    const size_t mask = slots - 1;
    // The first name so far whose whole text is the `length` units at
    // `start` (added as `index` when absent and `add` is set), or -1.
    auto find = [&](int32_t start, int32_t length, bool add, int32_t index) -> int32_t {
        AttributeSpan key{};
        key.nameStart = start;
        key.nameLength = length;
        const size_t home = HashName(text + start, length, noCase) & mask;
        for (size_t slot = home;; slot = (slot + 1) & mask) {
            const int32_t held = table[slot];
            if (held < 0) {
                if (!add) return -1;
                table[slot] = index;
                return index;
            }
            const AttributeSpan& name = names[size_t(held)];
            if (name.nameLength == length && RequestMatches(text, name, key, noCase)) return held;
        }
    };
    for (size_t i = 0; i < count; ++i) {
        const AttributeSpan& name = names[i];
        int32_t best = find(name.nameStart, name.nameLength, true, int32_t(i));
        // A shorter name matches when it is the part of this one before one
        // of the request's name ends (in a name token only "[" or "]").
        for (int32_t prefix = 1; prefix < name.nameLength && best > 0; ++prefix) {
            if (!IsRequestNameEnd(text[name.nameStart + prefix])) continue;
            const int32_t shorter = find(name.nameStart, prefix, false, 0);
            if (shorter >= 0 && shorter < best) best = shorter;
        }
        first[i] = best;
    }
}


// The units that end an unquoted token, all below 64: after "=" a zero,
// whitespace and ">"; elsewhere also "=", "/" and "?".
constexpr uint64_t Bit(unsigned c) { return uint64_t(1) << c; }
constexpr uint64_t VALUE_ENDS = Bit(0) | Bit(' ') | Bit('\t') | Bit('\n') | Bit('\r') | Bit('>');
constexpr uint64_t NAME_ENDS = VALUE_ENDS | Bit('=') | Bit('/') | Bit('?');

inline bool EndsToken(WideChar c, uint64_t ends) {
    return c < 64 && ((ends >> c) & 1) != 0;
}

}  // namespace

void ReadAttributeSpans(const CXmlDoc& doc, int32_t index, std::vector<AttributeSpan>& spans,
                        int32_t linearLimit) {
    spans.clear();
    if (index == 0 || !doc.IsOnElement()) return;
    ReadAttributeSpans(doc.docText.c_str(), doc.EntryAt(index).textStart, doc.docFlags, spans,
                       linearLimit);
}

namespace {

// ScanAttribute's walk with no name: every name token after the tag's own,
// up to a ">", "/" or "?" that begins a token, or the end. The walk reads
// the tokens after each name just as ScanAttribute does once it has found
// that name, so it settles the value on the way: the token after "=", empty
// when the text ends there, and otherwise (a quoted string, the next name,
// the end of the tag or text) the name itself. Its two steps,
// SkipWhitespace and the token reader, are written out here unit for unit,
// so that the walk calls out for no token, which a load would feel; the
// tests hold it to ScanAttribute.
void WalkAttributeNames(const WideChar* text, int32_t tagStart, std::vector<AttributeSpan>& spans) {
    int32_t pos = tagStart + 1;
    bool tagName = true;
    bool afterEquals = false;
    size_t unsettled = SIZE_MAX;  // the name whose value is not settled yet
    for (;;) {
        while (IsXmlWhitespace(text[pos])) ++pos;
        const WideChar lead = text[pos];
        if (lead == 0) break;
        int32_t start = pos;
        if (lead == u'"' || lead == u'\'') {
            start = ++pos;
            while (text[pos] != 0 && text[pos] != lead) ++pos;
            const int32_t length = pos - start;
            if (text[pos] == lead) ++pos;
            // A quoted string is a value after "=", and skipped otherwise.
            if (afterEquals && unsettled != SIZE_MAX) {
                spans[unsettled].valueStart = start;
                spans[unsettled].valueLength = length;
            }
            unsettled = SIZE_MAX;
            afterEquals = false;
            continue;
        }
        const uint64_t ends = afterEquals ? VALUE_ENDS : NAME_ENDS;
        while (!EndsToken(text[pos], ends)) ++pos;
        if (pos == start) ++pos;  // a unit that ends tokens is a token of its own
        if (afterEquals) {
            if (unsettled != SIZE_MAX) {
                spans[unsettled].valueStart = start;
                spans[unsettled].valueLength = pos - start;
                unsettled = SIZE_MAX;
            }
            afterEquals = false;
            continue;
        }
        if (lead == u'=') {
            afterEquals = true;
            continue;
        }
        if (lead == u'>' || lead == u'/' || lead == u'?') break;
        unsettled = SIZE_MAX;
        if (tagName) {
            tagName = false;
            continue;
        }
        AttributeSpan name;
        name.nameStart = start;
        name.nameLength = pos - start;
        name.valueStart = start;
        name.valueLength = pos - start;
        unsettled = spans.size();
        spans.push_back(name);
    }
    if (afterEquals && unsettled != SIZE_MAX) {
        spans[unsettled].valueStart = pos;  // "b=" at the end of the text
        spans[unsettled].valueLength = 0;
    }
}

// For few names: each name's first match searched among the names before
// it, the twin of FirstMatchesByHash. The search stops at the name itself
// at the latest.
void ShareFirstMatchesInOrder(const WideChar* text, std::vector<AttributeSpan>& spans,
                              bool noCase) {
    for (size_t i = 1; i < spans.size(); ++i) {
        const AttributeSpan& name = spans[i];
        size_t match = 0;
        // Names of other lengths or first units rarely match; they are
        // passed over without the full test, unless case is ignored.
        while ((spans[match].nameLength > name.nameLength ||
                (!noCase && text[spans[match].nameStart] != text[name.nameStart])) ||
               !RequestMatches(text, spans[match], name, noCase)) {
            ++match;
        }
        if (match < i) {
            spans[i].valueStart = spans[match].valueStart;
            spans[i].valueLength = spans[match].valueLength;
        }
    }
}

void ShareFirstMatchesByHash(const WideChar* text, std::vector<AttributeSpan>& spans,
                             bool noCase) {
    const size_t count = spans.size();
    std::vector<int32_t> firstMatch(count);
    FirstMatchesByHash(text, spans, noCase, firstMatch);
    for (size_t i = 0; i < count; ++i) {
        const size_t match = size_t(firstMatch[i]);
        if (match < i) {
            spans[i].valueStart = spans[match].valueStart;
            spans[i].valueLength = spans[match].valueLength;
        }
    }
}

}  // namespace

void ReadAttributeSpans(const WideChar* text, int32_t tagStart, uint32_t flags,
                        std::vector<AttributeSpan>& spans, int32_t linearLimit) {
    spans.clear();
    WalkAttributeNames(text, tagStart, spans);
    if (spans.empty()) return;
    // A name whose request first matches an earlier name reads that one's
    // value, settled by the walk.
    const bool noCase = (flags & SCAN_NOCASE) != 0;
    if (int32_t(spans.size()) <= linearLimit) {
        ShareFirstMatchesInOrder(text, spans, noCase);
    } else {
        ShareFirstMatchesByHash(text, spans, noCase);
    }
}

}  // namespace qor
