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

void ReadAttributeSpans(const WideChar* text, int32_t tagStart, uint32_t flags,
                        std::vector<AttributeSpan>& spans, int32_t linearLimit) {
    spans.clear();
    const bool noCase = (flags & SCAN_NOCASE) != 0;

    // ScanAttribute's walk with no name: every name token after the tag's
    // own, up to a ">", "/" or "?" that begins a token, or the end. The walk
    // reads the tokens after each name just as ScanAttribute does once it
    // has found that name, so it settles the value on the way: the token
    // after "=", empty when the text ends there, and otherwise (a quoted
    // string, the next name, the end of the tag or text) the name itself.
    // Its two steps, SkipWhitespace and the token reader, are written out
    // here unit for unit, so that the walk calls out for no token, which a
    // load would feel; the tests hold it to ScanAttribute.
    int32_t p = tagStart + 1;
    bool tagName = true;
    bool afterEquals = false;
    size_t open = SIZE_MAX;  // the name whose value is not settled yet
    for (;;) {
        while (IsXmlWhitespace(text[p])) ++p;
        const WideChar first = text[p];
        if (first == 0) break;
        int32_t start = p;
        if (first == u'"' || first == u'\'') {
            start = ++p;
            while (text[p] != 0 && text[p] != first) ++p;
            const int32_t length = p - start;
            if (text[p] == first) ++p;
            // A quoted string is a value after "=", and skipped otherwise.
            if (afterEquals && open != SIZE_MAX) {
                spans[open].valueStart = start;
                spans[open].valueLength = length;
            }
            open = SIZE_MAX;
            afterEquals = false;
            continue;
        }
        const uint64_t ends = afterEquals ? VALUE_ENDS : NAME_ENDS;
        while (!EndsToken(text[p], ends)) ++p;
        if (p == start) ++p;  // a unit that ends tokens is a token of its own
        if (afterEquals) {
            if (open != SIZE_MAX) {
                spans[open].valueStart = start;
                spans[open].valueLength = p - start;
                open = SIZE_MAX;
            }
            afterEquals = false;
            continue;
        }
        if (first == u'=') {
            afterEquals = true;
            continue;
        }
        if (first == u'>' || first == u'/' || first == u'?') break;
        open = SIZE_MAX;
        if (tagName) {
            tagName = false;
            continue;
        }
        AttributeSpan name;
        name.nameStart = start;
        name.nameLength = p - start;
        name.valueStart = start;
        name.valueLength = p - start;
        open = spans.size();
        spans.push_back(name);
    }
    if (afterEquals && open != SIZE_MAX) {
        spans[open].valueStart = p;  // "b=" at the end of the text
        spans[open].valueLength = 0;
    }
    const size_t count = spans.size();
    if (count == 0) return;

    // A name whose request first matches an earlier name reads that one's
    // value (settled by then); the search over the names ahead of it stops
    // at itself at the latest.
    if (int32_t(count) <= linearLimit) {
        for (size_t i = 1; i < count; ++i) {
            const AttributeSpan& name = spans[i];
            size_t j = 0;
            // Names of other lengths or first units rarely match; they are
            // passed over without the full test, unless case is ignored.
            while ((spans[j].nameLength > name.nameLength ||
                    (!noCase && text[spans[j].nameStart] != text[name.nameStart])) ||
                   !RequestMatches(text, spans[j], name, noCase)) {
                ++j;
            }
            if (j < i) {
                spans[i].valueStart = spans[j].valueStart;
                spans[i].valueLength = spans[j].valueLength;
            }
        }
        return;
    }
    std::vector<int32_t> first(count);
    FirstMatchesByHash(text, spans, noCase, first);
    for (size_t i = 0; i < count; ++i) {
        const size_t j = size_t(first[i]);
        if (j < i) {
            spans[i].valueStart = spans[j].valueStart;
            spans[i].valueLength = spans[j].valueLength;
        }
    }
}

}  // namespace qor
