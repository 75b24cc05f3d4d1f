// SPDX-License-Identifier: MIT
// Serialising element trees.
//
// The reference for the text is the document operations: AppendElement for
// each element, depth first, and SetAttributeValue for each attribute
// (WriteElement). Through them a tree nested n deep costs time in n
// squared, since each element goes in before the end tags of all its
// ancestors and the index is corrected over all of them. The text they lay
// out is simple, though: each element on its own line, an empty-element tag
// for an element without children, and the start tag of each element
// settled by its own names alone. SerialiseTree writes that text directly,
// in one pass over the tree, for any names; only a tag whose names are not
// plain words is built apart by the edit rules of SetAttributeValue.
#include "element/tree_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "element/guarded_call.h"
#include "engine/escape.h"
#include "engine/start_tag_edit.h"
#include "engine/tokenizer.h"

namespace qor {

const WideChar XML_DECLARATION[] = QOR_TEXT("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
static_assert(sizeof(XML_DECLARATION) / sizeof(XML_DECLARATION[0]) == 38 + 1,
              "the declaration is 38 units");

namespace {

// The element's own implementation, or null for a host's element, whose
// attributes and children the interface does not reach. `known` is any
// element of ours.
CImplQorXMLObject* OwnElement(const CImplQorXMLObject& known, IQorXMLObject* element) {
    return known.AsOwnElement(element);
}

// Makes count units of room at the end of text. The string's own resize
// fills a unit at a time, a quarter of the writing's instructions; copying
// zeros from a block goes at the speed of a memory copy.
void AppendZeros(WideString& text, size_t count) {
    static const WideChar zeros[4096] = {};
    text.reserve(text.size() + count);
    while (count > 0) {
        const size_t part = std::min(count, sizeof zeros / sizeof zeros[0]);
        text.append(zeros, part);
        count -= part;
    }
}

// The serialised text is written in pieces of a few bytes each. They go
// into blocks of units, with no check of room per unit. Without a sink the
// first block is the text itself, made at the length the tree is expected
// to give: when the guess holds, as it does unless many values need
// escaping, the text is written once, in place, and only cut to its length
// at the end (Finish); further blocks, if any, are appended then. With a
// sink, each block is handed over once it is full and no rewind can reach
// it (Pass), and is then used again.
class CTextWriter {
public:
    // Writes after what text holds; sink may be null. expected: the units
    // the writing is likely to take, or 0.
    CTextWriter(WideString& text, CUnitSink* sink, size_t expected)
        : output(text), unitSink(sink), base(text.size()) {
        if (sink == nullptr && expected > 0) {
            AppendZeros(output, expected);
            blocks.push_back(Block{nullptr, &output[base], expected, 0});
            blockUnits = blocks.back().units;
            blockRoom = expected;
        } else {
            NewBlock(BLOCK_UNITS);
        }
    }
    CTextWriter(const CTextWriter&) = delete;
    CTextWriter& operator=(const CTextWriter&) = delete;

    // Room for `units` more units after what is written.
    WideChar* Room(size_t units) {
        if (blockRoom - blockUsed < units) MakeRoom(units);
        return blockUnits + blockUsed;
    }
    // Takes the units written from Room's pointer up to end.
    void Commit(const WideChar* end) { blockUsed = size_t(end - blockUnits); }
    // The units written so far.
    size_t Size() const { return base + passed + filled + blockUsed; }

    // A point to go back to, and going back to it: what was written since
    // is dropped. A rewind cannot reach back past a Pass.
    struct Mark {
        size_t blocks;
        size_t used;
    };
    Mark Here() const { return Mark{blocks.size(), blockUsed}; }
    void Rewind(const Mark& mark) {
        while (blocks.size() > mark.blocks) {
            if (IsSpare(blocks.back())) spare.push_back(std::move(blocks.back()));
            blocks.pop_back();
            filled -= blocks.back().used;
        }
        Block& last = blocks.back();
        blockUnits = last.units;
        blockRoom = last.room;
        blockUsed = mark.used;
    }

    // With a sink: hands it every full block. False when the sink fails.
    bool Pass() {
        if (unitSink == nullptr || blocks.size() < 2) return true;
        for (size_t i = 0; i + 1 < blocks.size(); ++i) {
            if (!unitSink->Take(blocks[i].units, blocks[i].used)) return false;
            filled -= blocks[i].used;
            passed += blocks[i].used;
            if (IsSpare(blocks[i])) spare.push_back(std::move(blocks[i]));
        }
        blocks.erase(blocks.begin(), blocks.end() - 1);
        return true;
    }
    // The text gets what the blocks hold, or the sink does. False when the
    // sink fails.
    bool Finish() {
        blocks.back().used = blockUsed;
        if (unitSink != nullptr) {
            for (const Block& block : blocks) {
                if (!unitSink->Take(block.units, block.used)) return false;
            }
        } else {
            const size_t total = Size();
            size_t first = 0;
            if (blocks.front().owned == nullptr) {
                // The first block is the text's own room.
                output.resize(base + blocks.front().used);
                first = 1;
            }
            output.reserve(total);
            for (size_t i = first; i < blocks.size(); ++i) {
                output.append(blocks[i].units, blocks[i].used);
            }
        }
        blocks.clear();
        spare.clear();
        blockUnits = nullptr;
        blockRoom = blockUsed = filled = 0;
        return true;
    }

private:
    static constexpr size_t BLOCK_UNITS = 65536;

    struct Block {
        std::unique_ptr<WideChar[]> owned;  // null for the text's own room
        WideChar* units;
        size_t room;
        size_t used;
    };

    static bool IsSpare(const Block& block) {
        return block.owned != nullptr && block.room == BLOCK_UNITS;
    }
    void MakeRoom(size_t units) {
        blocks.back().used = blockUsed;
        filled += blockUsed;
        // Only a name or value longer than a block needs a larger one.
        NewBlock(std::max(units, BLOCK_UNITS));
    }
    void NewBlock(size_t room) {
        if (room == BLOCK_UNITS && !spare.empty()) {
            blocks.push_back(std::move(spare.back()));
            spare.pop_back();
            blocks.back().used = 0;
        } else {
            std::unique_ptr<WideChar[]> units(new WideChar[room]);
            WideChar* at = units.get();
            blocks.push_back(Block{std::move(units), at, room, 0});
        }
        blockUnits = blocks.back().units;
        blockRoom = room;
        blockUsed = 0;
    }

    WideString& output;
    CUnitSink* unitSink;
    size_t base;  // what text held before
    std::vector<Block> blocks;
    std::vector<Block> spare;  // blocks to use again, of BLOCK_UNITS
    WideChar* blockUnits = nullptr;
    size_t blockRoom = 0;
    size_t blockUsed = 0;
    size_t filled = 0;  // in the blocks before the last
    size_t passed = 0;  // handed to the sink
};

WideChar* Put(WideChar* out, std::basic_string_view<WideChar> units) {
    std::memcpy(out, units.data(), units.size() * sizeof(WideChar));
    return out + units.size();
}

template <size_t N>
WideChar* Put(WideChar* out, const WideChar (&literal)[N]) {
    std::memcpy(out, literal, (N - 1) * sizeof(WideChar));
    return out + (N - 1);
}

// Values longer than this have their escaped length counted rather than
// room made for the most they could become.
constexpr size_t ESCAPE_BOUND_LIMIT = 1024;

// The units a name stands for in the document operations, which take it as
// a zero-terminated string: up to its first zero unit.
std::basic_string_view<WideChar> AsTerminated(std::basic_string_view<WideChar> name) {
    const size_t zero = name.find(WideChar(0));
    return zero == std::basic_string_view<WideChar>::npos ? name : name.substr(0, zero);
}

// The start tag AppendElement and SetAttributeValue make for an element
// whose names are not all plain, built by the same edit rules on the tag
// alone: "<name/>" and then each attribute in name order. What follows a
// tag in the document never changes an edit, and an element gets its
// attributes before its children, so the tag is the same wherever it
// stands. False when it would reach DOC_TEXT_LIMIT, or when an edit is
// refused, as SetAttributeValue then fails.
bool BuildStartTag(std::basic_string_view<WideChar> name, const CImplQorXMLObject* element,
                   WideString& tag) {
    tag.clear();
    tag += QOR_TEXT('<');
    tag.append(AsTerminated(name));
    tag += QOR_TEXT("/>");
    if (element == nullptr) return tag.size() < DOC_TEXT_LIMIT;
    for (const auto& attribute : element->attributes) {
        if (tag.size() >= DOC_TEXT_LIMIT) return false;
        const WideString escaped = EscapeMarkup(attribute.second.c_str());
        // The tag is the element's whole text and ends in "/>" unless an
        // edit went in between the two.
        const bool emptyElementTag = tag[tag.size() - 2] == QOR_TEXT('/');
        const StartTagEdit edit =
            PlanAttributeEdit(tag.c_str(), 0, static_cast<int32_t>(tag.size()), emptyElementTag, 0,
                              attribute.first.c_str(), escaped);
        if (edit.position < 0) return false;
        if (tag.size() - size_t(edit.count) + edit.text.size() >= DOC_TEXT_LIMIT) return false;
        tag.replace(size_t(edit.position), size_t(edit.count), edit.text);
    }
    return true;
}

// The name the end tag repeats: read from the start tag as ElementNameAt
// reads it, after any whitespace up to a name delimiter, or the delimiter
// alone when one stands first.
std::basic_string_view<WideChar> EndTagName(const WideString& tag) {
    size_t p = 1;
    while (p < tag.size() && IsXmlWhitespace(tag[p])) ++p;
    if (p == tag.size()) return {};
    if (IsNameDelimiter(tag[p])) return {tag.data() + p, 1};
    size_t end = p;
    while (end < tag.size() && !IsNameDelimiter(tag[end])) ++end;
    return {tag.data() + p, end - p};
}

// Units below 128 that a plain name does not hold. An element name is read
// whole, as the tag's first token and as the end tag's name, unless it
// holds a zero unit, XML whitespace or a name delimiter. An attribute name
// must besides hold no other end of a name in a request (" =/[]"), or it
// would find a shorter name of the tag that it begins with.
struct NotPlainTable {
    bool units[128] = {};
    constexpr explicit NotPlainTable(bool attribute) {
        const char listed[] = " \t\n\r<>=/?!\"';\\";
        units[0] = true;
        for (char c : listed) units[static_cast<unsigned char>(c)] = true;
        if (attribute) units[static_cast<unsigned char>('[')] = units[static_cast<unsigned char>(']')] = true;
    }
};
constexpr NotPlainTable NOT_PLAIN_ELEMENT(false);
constexpr NotPlainTable NOT_PLAIN_ATTRIBUTE(true);

// Copies the n units of a name one by one; `notPlain` becomes nonzero when
// one of them keeps it from being a plain name by `table`.
inline WideChar* PutNameUnits(WideChar* out, const WideChar* name, size_t n,
                              const NotPlainTable& table, unsigned& notPlain) {
    unsigned seen = n == 0 ? 1 : 0;
    for (size_t i = 0; i < n; ++i) {
        const WideChar c = name[i];
        out[i] = c;
        seen |= c < 128 ? unsigned(table.units[c]) : 0u;
    }
    notPlain |= seen;
    return out + n;
}

#if defined(__GNUC__)
#define QOR_WRITER_INLINE inline __attribute__((always_inline))
#else
#define QOR_WRITER_INLINE inline
#endif

#if defined(__SSE2__)
// Most names and values are a few units long and need no escape or check
// of a unit: they are moved eight units at a time, the last eight (or, below
// eight, two overlapping halves) ending where the text ends, so that no
// loop runs out unit by unit and nothing past the text is read or written.

// Lanes of units that a value escapes, or a zero unit, which ends it.
// '&' and '\'' differ in their lowest bit only, and '<' and '>' in the one
// above it.
QOR_WRITER_INLINE __m128i EscapedLanes(__m128i u) {
    __m128i m = _mm_cmpeq_epi16(u, _mm_setzero_si128());
    m = _mm_or_si128(m, _mm_cmpeq_epi16(u, _mm_set1_epi16('"')));
    m = _mm_or_si128(m, _mm_cmpeq_epi16(_mm_or_si128(u, _mm_set1_epi16(1)), _mm_set1_epi16('\'')));
    return _mm_or_si128(m, _mm_cmpeq_epi16(_mm_or_si128(u, _mm_set1_epi16(2)), _mm_set1_epi16('>')));
}

// Lanes of units that may keep a name from being plain, for either table:
// every unit up to '\'', '/', ';' to '?' and '[' to ']'. Those that the
// table does not hold ('#' to '&') are rare in names and cost only the
// unit-by-unit check.
QOR_WRITER_INLINE __m128i SuspectNameLanes(__m128i u) {
    const __m128i zero = _mm_setzero_si128();
    __m128i m = _mm_cmpeq_epi16(_mm_subs_epu16(u, _mm_set1_epi16('\'')), zero);
    m = _mm_or_si128(m, _mm_cmpeq_epi16(u, _mm_set1_epi16('/')));
    m = _mm_or_si128(m, _mm_cmpeq_epi16(
                            _mm_subs_epu16(_mm_sub_epi16(u, _mm_set1_epi16(';')), _mm_set1_epi16(4)), zero));
    return _mm_or_si128(m, _mm_cmpeq_epi16(
                               _mm_subs_epu16(_mm_sub_epi16(u, _mm_set1_epi16('[')), _mm_set1_epi16(2)), zero));
}

// Copies the n units (2 or more) from in to out when no lane is one
// `lanes` picks out, true; false when one is, and then out may hold part of
// them.
template <__m128i (*Lanes)(__m128i)>
QOR_WRITER_INLINE bool MovePlainUnits(WideChar* out, const WideChar* in, size_t n) {
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8) {
            const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            if (_mm_movemask_epi8(Lanes(u)) != 0) return false;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), u);
        }
        const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n - 8));
        if (_mm_movemask_epi8(Lanes(u)) != 0) return false;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 8), u);
        return true;
    }
    if (n >= 4) {
        const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
        const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + n - 4));
        if (_mm_movemask_epi8(Lanes(_mm_unpacklo_epi64(a, b))) != 0) return false;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), a);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + n - 4), b);
        return true;
    }
    int32_t a;
    int32_t b;
    std::memcpy(&a, in, sizeof a);
    std::memcpy(&b, in + n - 2, sizeof b);
    const __m128i pair = _mm_unpacklo_epi32(_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b));
    if (_mm_movemask_epi8(Lanes(_mm_unpacklo_epi64(pair, pair))) != 0) return false;
    std::memcpy(out, &a, sizeof a);
    std::memcpy(out + n - 2, &b, sizeof b);
    return true;
}
#endif

// Copies the n units of a name; `notPlain` becomes nonzero when one of
// them keeps it from being a plain name by `table`.
QOR_WRITER_INLINE WideChar* PutName(WideChar* out, const WideChar* name, size_t n,
                                    const NotPlainTable& table, unsigned& notPlain) {
#if defined(__SSE2__)
    if (n >= 2 && MovePlainUnits<SuspectNameLanes>(out, name, n)) return out + n;
#endif
    return PutNameUnits(out, name, n, table, notPlain);
}

// The n units of a value, escaped.
QOR_WRITER_INLINE WideChar* PutValue(WideChar* out, const WideChar* value, size_t n) {
#if defined(__SSE2__)
    if (n >= 2 && MovePlainUnits<EscapedLanes>(out, value, n)) return out + n;
#endif
    return WriteEscapedMarkup(out, value, n);
}

// Calls visit(name, nameLength, value, valueLength) for each attribute in
// name order, each text followed by a zero unit, while it returns true.
template <class Visit>
void ForEachAttribute(const AttributeMap& attributes, Visit&& visit) {
    const AttributeMap::Slot* slots;
    size_t count;
    const QorChar* units;
    if (attributes.FlatEntries(slots, count, units)) {
        for (size_t i = 0; i < count; ++i) {
            const AttributeMap::Slot& slot = slots[i];
            if (!visit(units + slot.name, size_t(slot.nameLength), units + slot.Value(),
                       size_t(slot.valueLength))) {
                return;
            }
        }
        return;
    }
    for (const auto& attribute : attributes) {
        if (!visit(attribute.first.data(), attribute.first.size(), attribute.second.data(),
                   attribute.second.size())) {
            return;
        }
    }
}

// Writes ` key="value"` after what out holds, the value escaped; notPlain
// as PutName. Inlined into the loops over a tag's attributes, so that the
// vector constants are made once per tag.
QOR_WRITER_INLINE void PutAttribute(CTextWriter& out, const WideChar* key, size_t keyLength,
                                    const WideChar* value, size_t valueLength, unsigned& notPlain) {
    const size_t valueRoom = valueLength <= ESCAPE_BOUND_LIMIT ? valueLength * ESCAPED_UNIT_MAX
                                                                : EscapedMarkupLength(value);
    WideChar* q = out.Room(keyLength + valueRoom + 4);
    *q++ = QOR_TEXT(' ');
    q = PutName(q, key, keyLength, NOT_PLAIN_ATTRIBUTE, notPlain);
    *q++ = QOR_TEXT('=');
    *q++ = QOR_TEXT('"');
    q = PutValue(q, value, valueLength);
    *q++ = QOR_TEXT('"');
    out.Commit(q);
}

// Writes the element's start tag, all but its last two units (which are
// "/>" for plain names): the rest depends on whether children follow.
// Written directly while every name is plain; otherwise what was written
// is taken back and `tag` gets the whole tag as the edit rules make it
// (and is empty when the tag was written directly). False when it would
// reach DOC_TEXT_LIMIT, or when an edit is refused.
bool WriteStartTag(std::basic_string_view<WideChar> name, const CImplQorXMLObject* element,
                   CTextWriter& out, WideString& tag) {
    tag.clear();
    const CTextWriter::Mark mark = out.Here();
    unsigned notPlain = 0;
    WideChar* p = out.Room(name.size() + 1);
    *p++ = QOR_TEXT('<');
    out.Commit(PutName(p, name.data(), name.size(), NOT_PLAIN_ELEMENT, notPlain));
    if (element != nullptr && notPlain == 0) {
        const AttributeMap::Slot* slots;
        size_t count;
        const QorChar* units;
        if (element->attributes.FlatEntries(slots, count, units)) {
            for (size_t i = 0; i < count && notPlain == 0; ++i) {
                const AttributeMap::Slot& slot = slots[i];
                PutAttribute(out, units + slot.name, size_t(slot.nameLength), units + slot.Value(),
                             size_t(slot.valueLength), notPlain);
            }
        } else {
            for (const auto& attribute : element->attributes) {
                PutAttribute(out, attribute.first.data(), attribute.first.size(),
                             attribute.second.data(), attribute.second.size(), notPlain);
                if (notPlain != 0) break;
            }
        }
    }
    if (notPlain == 0) return true;
    out.Rewind(mark);
    if (!BuildStartTag(name, element, tag)) return false;
    out.Commit(Put(out.Room(tag.size() - 2),
                   std::basic_string_view<WideChar>(tag.data(), tag.size() - 2)));
    return true;
}

// The length the tree's text is likely to have, for the room it is written
// into: names, attributes with their values as they stand, tags and line
// breaks, and a little for escapes. A loaded tree that nobody has changed
// has it counted already: a walk over a large tree before writing it costs
// a third as much again, its elements read from memory twice.
size_t ExpectedLength(const CImplQorXMLObject& root) {
    const CLoadedTree* tree = root.OwnedTree();
    const size_t counted = tree != nullptr && !tree->changed.load(std::memory_order_acquire)
                               ? tree->textUnits
                               : 0;
    const size_t total = 38 + (counted != 0 ? counted : WalkTextUnits(root));
    return total + total / 32 + 256;
}

// The text AppendElement and SetAttributeValue lay out for the tree, written
// straight after what text already holds, in one pass over the tree: each
// element's start tag is settled by its own names alone, an element with
// children turns the last two units of its tag into ">" and a line break,
// and its end tag repeats the name its start tag begins with.
bool AppendTree(CImplQorXMLObject& root, WideString& text, CUnitSink* sink) {
    struct Frame {
        CImplQorXMLObject* element;
        size_t nextChild;
        WideString endName;  // when the name is not plain
        bool plainName;
    };
    // A text that would not fit the limit gets blocks as they fill, not
    // room made for all of it at once.
    size_t expected = sink == nullptr ? ExpectedLength(root) : 0;
    if (expected >= DOC_TEXT_LIMIT) expected = 0;
    CTextWriter out(text, sink, expected);
    if (sink != nullptr) out.Commit(Put(out.Room(38), XML_DECLARATION));
    std::vector<Frame> open;
    WideString tag;
    CImplQorXMLObject* element = &root;
    IQorXMLObject* foreign = nullptr;
    for (;;) {
        // Write `element` (or the host's element `foreign`, of which only
        // the name is known), then find the next one in document order,
        // closing finished elements on the way.
        if (!out.Pass()) return false;
        if (foreign != nullptr) {
            const QorString name = foreign->GetNameString();
            if (!WriteStartTag(name, nullptr, out, tag)) return false;
            out.Commit(Put(out.Room(4), QOR_TEXT("/>\r\n")));
        } else {
            if (!WriteStartTag(element->name, element, out, tag)) return false;
            if (!element->children.empty()) {
                out.Commit(Put(out.Room(3), QOR_TEXT(">\r\n")));
                open.push_back(Frame{element, 0, WideString(), tag.empty()});
                if (!tag.empty()) open.back().endName.assign(EndTagName(tag));
            } else if (tag.empty()) {
                out.Commit(Put(out.Room(4), QOR_TEXT("/>\r\n")));
            } else {
                WideChar* p = out.Room(4);
                *p++ = tag[tag.size() - 2];
                *p++ = tag[tag.size() - 1];
                out.Commit(Put(p, QOR_TEXT("\r\n")));
            }
        }
        if (out.Size() >= DOC_TEXT_LIMIT) return false;
        foreign = nullptr;
        element = nullptr;
        while (!open.empty()) {
            Frame& top = open.back();
            if (top.nextChild < top.element->children.size()) {
                IQorXMLObject* child = top.element->children[top.nextChild++];
                element = OwnElement(root, child);
                if (element == nullptr) foreign = child;
                break;
            }
            const std::basic_string_view<WideChar> endName =
                top.plainName ? std::basic_string_view<WideChar>(top.element->name)
                              : std::basic_string_view<WideChar>(top.endName);
            WideChar* p = Put(out.Room(endName.size() + 5), QOR_TEXT("</"));
            p = Put(p, endName);
            out.Commit(Put(p, QOR_TEXT(">\r\n")));
            open.pop_back();
        }
        if (element == nullptr && foreign == nullptr) break;
    }
    if (out.Size() >= DOC_TEXT_LIMIT) return false;
    return out.Finish();
}

}  // namespace

size_t WalkTextUnits(const CImplQorXMLObject& root) {
    size_t total = 0;
    std::vector<const CImplQorXMLObject*> pending{&root};
    while (!pending.empty()) {
        const CImplQorXMLObject* element = pending.back();
        pending.pop_back();
        size_t attributeUnits = 0;
        size_t attributeCount = 0;
        ForEachAttribute(element->attributes, [&](const WideChar*, size_t keyLength, const WideChar*,
                                                  size_t valueLength) {
            attributeUnits += keyLength + valueLength;
            ++attributeCount;
            return true;
        });
        total += ElementTextUnits(element->name.size(), !element->children.empty(), attributeCount,
                                  attributeUnits);
        for (IQorXMLObject* child : element->children) {
            const CImplQorXMLObject* own = OwnElement(root, child);
            if (own != nullptr) pending.push_back(own);
        }
    }
    return total;
}

bool WriteAttributes(const CImplQorXMLObject& element, CXmlDoc& doc) {
    for (const auto& attribute : element.attributes) {
        if (!doc.SetAttributeValue(doc.currentIndex, attribute.first.c_str(),
                                   attribute.second.c_str())) {
            return false;
        }
    }
    return true;
}

bool WriteElement(CImplQorXMLObject& element, CXmlDoc& doc) {
    struct Frame {
        CImplQorXMLObject* element;
        size_t nextChild;
    };
    if (!doc.AppendElement(element.GetNameString().c_str(), 0)) return false;
    if (!WriteAttributes(element, doc)) return false;
    std::vector<Frame> open;
    open.push_back(Frame{&element, 0});
    while (!open.empty()) {
        Frame& top = open.back();
        if (top.nextChild == top.element->children.size()) {
            open.pop_back();
            // Back on the element just finished, its child cursor on its
            // last child; the outermost one stays current.
            if (!open.empty()) doc.LeaveElement();
            continue;
        }
        IQorXMLObject* child = top.element->children[top.nextChild++];
        doc.EnterElement();
        CImplQorXMLObject* own = OwnElement(element, child);
        if (own == nullptr) {
            if (!doc.AppendElement(child->GetNameString().c_str(), 0)) return false;
            doc.LeaveElement();
            continue;
        }
        if (!doc.AppendElement(own->GetNameString().c_str(), 0)) return false;
        if (!WriteAttributes(*own, doc)) return false;
        open.push_back(Frame{own, 0});
    }
    return true;
}

bool SerialiseTree(CImplQorXMLObject& root, WideString& text) {
    text.assign(XML_DECLARATION);
    return AppendTree(root, text, nullptr);
}

bool SerialiseTree(CImplQorXMLObject& root, CUnitSink& sink) {
    WideString none;
    return AppendTree(root, none, &sink);
}

QorString CImplQorXMLObject::GetXmlString() {
    return GuardedCall(QorString(), [this] {
        WideString text;
        if (!SerialiseTree(*this, text)) return QorString();
        return QorString(std::move(text));
    });
}

QorChar* CImplQorXMLObject::GetXml() {
    return GuardedCall<QorChar*>(nullptr, [this]() -> QorChar* {
        // A serialised tree is never empty: empty means it failed.
        QorString text = GetXmlString();
        return text.empty() ? nullptr : MakeReturnedString(text);
    });
}

int32_t CImplQorXMLObject::IsEqual(IQorXMLObject* other) {
    if (other == nullptr) return 0;
    if (other == this) return 1;
    return GuardedCall<int32_t>(0, [this, other] {
        QorString a = other->GetXmlString();
        QorString b = GetXmlString();
        // Two failed serialisations are not two equal trees.
        if (a.empty() || b.empty()) return 0;
        return a == b ? 1 : 0;
    });
}

}  // namespace qor
