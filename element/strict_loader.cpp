// SPDX-License-Identifier: MIT
// The strict loader's single pass.
//
// One walk from '<' to '<' (CStrictPass::Scan): a start tag, an end tag, a
// comment, CDATA section or declaration, or a processing instruction, and
// the text between steps over to the next '<'. The walk gives up (FAULT) at
// the first fault the tolerant parser would record: a '<' that starts no
// node, a second top-level element, an end tag that closes no open element
// or the wrong one, a node that never ends, no element or elements still
// open at the end. It says UNSURE, so that the caller decodes the text and
// loads it the other way, where only the decoded text can tell: over bytes,
// a node that the tolerant parser's node scanner must cut (it reads only
// UTF-16), a name or value that does not decode, code page bytes that do not
// read as whole characters, end tag names that differ only in bytes above
// 0x7F.
//
// Elements are made when they end: an empty-element tag at once, an element
// with content at its end tag, with its children, which wait on one shared
// stack until then (CPendingChildren). So an open element costs a few bytes
// on the stack and nothing else, and a text that never closes its elements
// is given up cheaply at its end. The attributes read from the start tag of
// an element with content wait for its end tag, up to a few thousand of
// them; the tags of elements opened beyond that are read a second time when
// they are made.
//
// Start tags of the usual shape (a name, then attributes each written
// name="value" or name='value', then ">" or "/>") are read here. The rules
// of the tolerant parser for them are simple: its node scanner and its
// attribute reader agree on where each name and value lies. Any other tag,
// and document type declarations, are cut by that node scanner itself and
// read with its attribute reader, which is what the tolerant loader does for
// every tag; over bytes, which that scanner does not read, the pass says
// UNSURE instead.
//
// So AddElement makes an element one of two ways. The usual way starts from
// the attribute ranges the pass read: over bytes, when every name is ASCII,
// MakeElementDirect sorts the ranges by keys of their names' bytes, made as
// the names are read (tag_sort.h), and widens each piece straight into the
// element's block. Otherwise
// CollectEntries decodes names and values first and SortEntries sorts the
// decoded units, because UTF-8 byte order and UTF-16 unit order differ above
// U+FFFF (in unit order a surrogate pair sorts below U+E000 to U+FFFF); the
// UTF-16 pass, the document element, tags with many or long attributes and,
// in a code page, a repeated name take that path too. The other way, for an
// unusual tag in the UTF-16 pass, reads the tag again with the tolerant
// attribute reader, as only it gives such a tag's attributes their tolerant
// meaning.
#include "element/strict_loader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "element/code_page_reading.h"
#include "element/markup_classes.h"
#include "element/strict_pass_parts.h"
#include "element/tag_sort.h"
#include "element/tree_arena.h"
#include "element/tree_writer.h"
#include "element/tree_xml.h"
#include "element/unit_scan.h"
#include "engine/attribute_reader.h"
#include "engine/escape.h"
#include "engine/parser.h"
#include "engine/tokenizer.h"
#include "engine/xml_doc.h"
#include "platform/codepages/code_page_conversion.h"

namespace qor {

namespace {

using namespace strict;

using Text = AttributeMap::Text;
using Entry = std::pair<Text, Text>;

// UTF-8 as the byte pass reads it: no byte of a sequence is below 0x80, so
// every markup byte is a character of its own and the bytes the pass steps
// over need no reading; names and values are decoded strictly.
struct CUtf8Reading {
    // Whether the bytes the pass steps over must be read as characters.
    static constexpr bool READS_SKIPPED_BYTES = false;
    bool Decode(const unsigned char* from, const unsigned char* to, const unsigned char* limit,
                WideChar*& out) const {
        return scan::DecodeUtf8(from, to, limit, out);
    }
    const unsigned char* Walk(const unsigned char*, const unsigned char* to) const { return to; }
    bool Covers(const unsigned char*, const unsigned char*) const { return true; }
};

#if QOR_UNIT_SCAN_SSSE3
// UTF-8 on a processor with SSSE3, for a text with many bytes above 0x7F
// (chosen once a load, LoadStrictUtf8): the pass's element making is built
// for SSSE3 (MakeElementDirectShuffle), so that the value decoder with its
// byte shuffle is inlined in its loop over the values rather than called
// for each.
struct CUtf8ShuffleReading : CUtf8Reading {
    // Its runs of three-byte sequences are a call where the caller is not
    // built for SSSE3 (CollectEntries).
    bool Decode(const unsigned char* from, const unsigned char* to, const unsigned char* limit,
                WideChar*& out) const {
        return scan::DecodeUtf8Runs<true>(from, to, limit, out);
    }
};
#endif

// Whether Reading's element making is built for SSSE3.
template <class Reading>
constexpr bool BUILT_FOR_SHUFFLE = false;
#if QOR_UNIT_SCAN_SSSE3
template <>
constexpr bool BUILT_FOR_SHUFFLE<CUtf8ShuffleReading> = true;
#endif

enum TagShape { TAG_OPEN, TAG_EMPTY, TAG_UNUSUAL };

// Reading: how bytes are read (CUtf8Reading, CCodePageReading); the UTF-16
// pass has no use for it.
template <class Unit, class Reading = CUtf8Reading>
class CStrictPass {
public:
    CStrictPass(const Unit* begin, const Unit* end, const Reading& reading = Reading())
        : textBegin(begin), textEnd(end), byteReading(reading) {}

    StrictLoad Run(COwnedReference<CImplQorXMLObject>& root) {
        StrictLoad outcome = Scan(root);
        if constexpr (sizeof(Unit) == 1 && Reading::READS_SKIPPED_BYTES) {
            // A fault met in bytes that do not all read as characters may
            // lie in a text that reads otherwise once decoded.
            if (outcome == StrictLoad::FAULT && !byteReading.Covers(textBegin, textEnd)) outcome = StrictLoad::UNSURE;
        }
        // A text given up on costs no walk over what was made of it: no
        // element has left the pass, so the blocks go whole.
        if (outcome != StrictLoad::LOADED && !rootElement && arena.EndUnshared()) pendingChildren.Abandon();
        return outcome;
    }

private:
    StrictLoad Scan(COwnedReference<CImplQorXMLObject>& root) {
        const Unit* p = textBegin;
        for (;;) {
            p = NextMarkup(p);
            if (p == nullptr) return StrictLoad::UNSURE;
            if (p == textEnd) break;
            const Unit next = p[1];
            if (Is(next, CLASS_NAME_START)) {
                p = StartTag(p);
            } else if (next == '/') {
                p = EndTag(p);
            } else if (next == '!') {
                p = Declaration(p);
            } else if (next == '?') {
                p = ProcessingInstruction(p);
            } else {
                passOutcome = StrictLoad::FAULT;  // first_tag_syntax, or a '<' that ends the text
                p = nullptr;
            }
            if (p == nullptr) return passOutcome;
        }
        // Unended elements, or no element at all.
        if (!openElements.empty() || !rootElement) return StrictLoad::FAULT;
        CLoadedTree* tree = arena.ShareTree();
        if (tree != nullptr) tree->textUnits = countedUnits;
        rootElement->TakeTree(tree);
        root = std::move(rootElement);
        return StrictLoad::LOADED;
    }

    static constexpr uint32_t UNUSUAL_TAG = 0x80000000u;

    struct OpenElement {
        uint32_t tag;  // offset of its '<', with UNUSUAL_TAG when the node scanner read it
        uint32_t firstChild;
    };

    // An open element whose attribute ranges wait in waitingRanges from
    // firstRange on; depth: its place in openElements.
    struct KeptRanges {
        uint32_t depth;
        uint32_t firstRange;
    };
    static constexpr size_t WAITING_RANGES = 4096;

    const Unit* Fail(StrictLoad outcome) {
        passOutcome = outcome;
        return nullptr;
    }

    uint32_t OffsetOf(const Unit* p) const { return uint32_t(p - textBegin); }

    // Whether [from, to), which the pass steps over, reads as whole
    // characters, so that the markup found at to is where the decoded text
    // has it.
    bool Skipped(const Unit* from, const Unit* to) const {
        if constexpr (sizeof(Unit) == 1 && Reading::READS_SKIPPED_BYTES) {
            return byteReading.Covers(from, to);
        } else {
            (void)from;
            (void)to;
            return true;
        }
    }

    // The first '<' from p, or textEnd; null when the units stepped over
    // do not read as whole characters.
    const Unit* NextMarkup(const Unit* p) const {
#if QOR_UNIT_SCAN_SSE2
        if constexpr (sizeof(Unit) == 1) {
            // Mostly a line break and an indent lie before it: the load that
            // finds it tells too whether they are ASCII, which needs no walk.
            if (size_t(textEnd - p) >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const unsigned found = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('<'))));
                if (found != 0) {
                    const Unit* const at = p + unsigned(__builtin_ctz(found));
                    const unsigned before = (found & (0u - found)) - 1;
                    if ((unsigned(_mm_movemask_epi8(v)) & before) == 0) return at;
                    return Skipped(p, at) ? at : nullptr;
                }
                const void* const further = std::memchr(p + 16, '<', size_t(textEnd - p) - 16);
                const Unit* const at = further != nullptr ? static_cast<const Unit*>(further) : textEnd;
                return Skipped(p, at) ? at : nullptr;
            }
        }
#endif
        const Unit* const at = FindUnit(p, textEnd, Unit('<'));
        return Skipped(p, at) ? at : nullptr;
    }

    // The attribute area from q, the unit after the tag's name, into
    // tagRanges; next is the unit after the tag.
    TagShape ReadAttributes(const Unit* q, const Unit*& next) {
        // Locals, so that they stay in registers: as far as the compiler
        // knows, every range stored might change textEnd and the list's
        // count.
        const Unit* const end = textEnd;
        size_t count = 0;
        const auto shape = [&](TagShape read) {
            tagRanges.Close(count);
            return read;
        };
        for (;;) {
            Unit c = *q;
            if (!Is(c, CLASS_SPACE)) {
                if (c == '>') {
                    next = q + 1;
                    return shape(TAG_OPEN);
                }
                if (c == '/' && q[1] == '>') {
                    next = q + 2;
                    return shape(TAG_EMPTY);
                }
                return shape(TAG_UNUSUAL);
            }
            const Unit* name;
            uint64_t key = 0;
            const Unit* nameEnd;
            const Unit* value;
            bool reference;
            bool wide;
            Unit quote;
            // Where the look for the value's end starts, and what the bytes
            // of the value before hold.
            const Unit* from;
            bool referenceBefore = false;
            bool wideBefore = false;
            const Unit* valueEnd = nullptr;
            if (QuickName(q, key, end, count, name, nameEnd, valueEnd, reference, wide, from)) {
                // The usual attribute: no more tests of its spaces and its
                // name's end, and mostly of its value's end.
                quote = '"';
                value = nameEnd + 2;
                referenceBefore = reference;
                wideBefore = wide;
            } else {
                do ++q;
                while (Is(*q, CLASS_SPACE));
                name = q;
                q = NameEndAndKey(q, key, end, count);
                if (q == name) {
                    // No name: the tag's end after spaces, told at the top.
                    if (*q == '>' || *q == '/') continue;
                    return shape(TAG_UNUSUAL);
                }
                nameEnd = q;
                // The unit after a "=" is there: at the latest the zero at textEnd.
                quote = *q == '=' ? q[1] : Unit(0);
                if (quote == '"' || quote == '\'') {
                    q += 2;  // mostly nothing lies around the "="
                } else {
                    while (Is(*q, CLASS_SPACE)) ++q;
                    if (*q != '=') return shape(TAG_UNUSUAL);
                    ++q;
                    while (Is(*q, CLASS_SPACE)) ++q;
                    quote = *q;
                    if (quote != '"' && quote != '\'') return shape(TAG_UNUSUAL);
                    ++q;
                }
                value = q;
                from = q;
            }
            if (valueEnd != nullptr) {
                q = valueEnd;
            } else {
                q = ValueEnd(from, quote, reference, wide, end);
                if (q == end) return shape(TAG_UNUSUAL);
                reference |= referenceBefore;
                wide |= wideBefore;
            }
            tagRanges.Put(count, {name, nameEnd, value, q, key, reference, wide});
            ++count;
            ++q;
        }
    }

    // Over bytes, whether the space at space is followed by a name of ASCII
    // letters and "=\"", as most attributes are: then name and nameEnd are
    // where the name lies and key its key, as NameEndAndKey gives them. When
    // the value's closing quote lies within the thirty-two bytes from the
    // space, valueEnd is set to it, with reference and wide as ValueEnd
    // gives them; else it is left alone, reference and wide tell what the
    // value's bytes among the thirty-two hold and from is past them.
    QOR_SCAN_INLINE bool QuickName(const Unit* space, uint64_t& key, const Unit* limit, size_t index,
                                   const Unit*& name, const Unit*& nameEnd, const Unit*& valueEnd, bool& reference,
                                   bool& wide, const Unit*& from) const {
#if QOR_UNIT_SCAN_SSE2
        if constexpr (sizeof(Unit) == 1) {
            if (size_t(limit - space) < 32) return false;
            const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(space));
            const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(space + 16));
            const __m128i quoteBytes = _mm_set1_epi8('"');
            const unsigned quotes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v0, quoteBytes))) |
                                    unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v1, quoteBytes))) << 16;
            // The first stop past the space, "=", and the first quote right
            // after it; one stop right at the space's next byte means a space
            // more or no name.
            const unsigned n = unsigned(__builtin_ctz((NameStopsLoose(v0) & ~1u) | 0x10000u));
            const unsigned equals = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v0, _mm_set1_epi8('='))));
            if (n == 1 || ((equals >> n) & (quotes >> (n + 1)) & 1u) == 0) return false;
            uint64_t first;
            std::memcpy(&first, space + 1, sizeof(first));
            key = (__builtin_bswap64(first) & NAME_KEY_BYTES[n - 1]) | (index & 0xFF);
            name = space + 1;
            nameEnd = space + n;
            // No quote lies before the value's own, which no stop before it
            // is, so the next quote closes the value: found with no wait for
            // the name's end.
            const unsigned closing = quotes & (quotes - 1);
            const unsigned close = unsigned(__builtin_ctz(closing | 0x80000000u));
            // The value's bytes among the thirty-two, up to its end if it
            // lies there.
            const unsigned inside = (closing != 0 ? (1u << close) - 1 : ~0u) & ~((2u << (n + 1)) - 1);
            const __m128i ampersands = _mm_set1_epi8('&');
            const unsigned references = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v0, ampersands))) |
                                        unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v1, ampersands))) << 16;
            const unsigned high = unsigned(_mm_movemask_epi8(v0)) | unsigned(_mm_movemask_epi8(v1)) << 16;
            reference = (references & inside) != 0;
            wide = (high & inside) != 0;
            if (closing != 0) {
                valueEnd = space + close;
            } else {
                from = space + 32;
            }
            return true;
        }
#endif
        (void)space;
        (void)key;
        (void)limit;
        (void)index;
        (void)name;
        (void)nameEnd;
        (void)valueEnd;
        (void)reference;
        (void)wide;
        (void)from;
        return false;
    }

    // AttributeNameEnd(name); over bytes also the name's sort key, made
    // where its bytes are read and kept with its range while its tag waits
    // for its end: NameKey with the range's place in its tag (index) in the
    // low byte, and WIDE_KEY when the name is not ASCII.
    const Unit* NameEndAndKey(const Unit* name, uint64_t& key, const Unit* limit, size_t index) const {
        if constexpr (sizeof(Unit) == 1) {
            const uint64_t place = index & 0xFF;
#if QOR_UNIT_SCAN_SSE2
            if (size_t(limit - name) >= 16) {
                // Mostly a "=" ends the name within its first sixteen bytes:
                // one load then gives its end, its key and whether it is
                // ASCII.
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name));
                const uint64_t first = __builtin_bswap64(uint64_t(_mm_cvtsi128_si64(v)));
                // The loose stops decide for names of ASCII letters alone; a
                // digit, "-", ".", ":" or a byte above 0x7F takes the exact
                // ones.
                unsigned n = unsigned(__builtin_ctz(NameStopsLoose(v) | 0x10000u));
                if (name[n] == '=') {
                    key = (first & NAME_KEY_BYTES[n]) | place;
                    return name + n;
                }
                n = unsigned(__builtin_ctz(NameEndCandidates(v) | 0x10000u));
                if (name[n] == '=') {
                    const unsigned high = unsigned(_mm_movemask_epi8(v)) & ((1u << n) - 1);
                    // 0 - high has its top bit set when high is not 0.
                    key = (first & NAME_KEY_BYTES[n]) | place | ((uint64_t(0) - high) & WIDE_KEY);
                    return name + n;
                }
            }
#endif
            const Unit* const end = AttributeNameEnd(name);
            bool wide;
            key = NameKey(name, size_t(end - name), size_t(limit - name) >= 8, wide);
            key = (key & ~uint64_t(0xFF)) | place | uint64_t(wide) << 63;
            return end;
        } else {
            (void)key;
            (void)limit;
            (void)index;
            return AttributeNameEnd(name);
        }
    }

    // The first unit from q that ends an attribute name (at the latest the
    // zero at textEnd).
    const Unit* AttributeNameEnd(const Unit* q) const {
        if constexpr (sizeof(Unit) == 1 && Reading::READS_SKIPPED_BYTES) {
            // A "[" or "]" may be a pair's second byte, which ends nothing;
            // the walk goes on from where it got to, so a name costs one.
            const Unit* read = q;
            for (;;) {
                q = FirstAttributeEnd(q);
                if (*q != '[' && *q != ']') return q;
                const Unit* walked = byteReading.Walk(read, q);
                if (walked != q + 1) return q;
                read = walked;
                ++q;
            }
        } else {
            return FirstAttributeEnd(q);
        }
    }

    const Unit* FirstAttributeEnd(const Unit* q) const {
#if QOR_UNIT_SCAN_SSE2
        if constexpr (sizeof(Unit) == 1) {
            while (size_t(textEnd - q) >= 16) {
                const unsigned candidates = NameEndCandidates(q);
                if (candidates == 0) {
                    q += 16;
                    continue;
                }
                q += unsigned(__builtin_ctz(candidates));
                if (*q == '=' || Is(*q, CLASS_ATTRIBUTE_END)) return q;
                ++q;  // a control byte, which a name may hold
            }
        }
#endif
        while (!Is(*q, CLASS_ATTRIBUTE_END)) ++q;
        return q;
    }

    // The value's closing quote from q, or limit (textEnd); reference: a "&" lies
    // before it; wide: a unit above 0x7F does.
    const Unit* ValueEnd(const Unit* q, Unit quote, bool& reference, bool& wide, const Unit* limit) const {
        if constexpr (sizeof(Unit) == 1) {
            unsigned references = 0;
            unsigned high = 0;
#if QOR_UNIT_SCAN_SSE2
            // Two constants rather than the quote spread over a register.
            const __m128i quotes = quote == '"' ? _mm_set1_epi8('"') : _mm_set1_epi8('\'');
            const __m128i ampersands = _mm_set1_epi8('&');
            // What the blocks passed over hold, told only once the quote is
            // found.
            __m128i passedAmpersands = _mm_setzero_si128();
            __m128i passedBytes = _mm_setzero_si128();
            const auto ended = [&](unsigned found, unsigned ampersand, unsigned wideBytes) {
                const unsigned before = (found & (0u - found)) - 1;
                reference = _mm_movemask_epi8(passedAmpersands) != 0 || (ampersand & before) != 0;
                wide = _mm_movemask_epi8(passedBytes) != 0 || (wideBytes & before) != 0;
                return q + unsigned(__builtin_ctz(found));
            };
            // Thirty-two bytes: where the quotes and ampersands lie in them.
            struct Block {
                __m128i v0, v1, a0, a1;
                unsigned found;
                unsigned Ampersands() const {
                    return unsigned(_mm_movemask_epi8(a0)) | unsigned(_mm_movemask_epi8(a1)) << 16;
                }
                unsigned High() const {
                    return unsigned(_mm_movemask_epi8(v0)) | unsigned(_mm_movemask_epi8(v1)) << 16;
                }
            };
            const auto read = [&](const Unit* at) {
                Block b;
                b.v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
                b.v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
                b.found = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b.v0, quotes))) |
                          unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(b.v1, quotes))) << 16;
                b.a0 = _mm_cmpeq_epi8(b.v0, ampersands);
                b.a1 = _mm_cmpeq_epi8(b.v1, ampersands);
                return b;
            };
            // Thirty-two bytes, where most values end, short or not, so that
            // their lengths seldom decide a branch (sixteen mispredicted on
            // about every second value of Cyrillic or Japanese text); what
            // the bytes before the quote hold is told only then. Then
            // thirty-two a step, and sixteen near the end of the text.
            if (size_t(limit - q) >= 32) {
                const Block b = read(q);
                if (b.found != 0) {
                    const unsigned before = (b.found & (0u - b.found)) - 1;
                    reference = (b.Ampersands() & before) != 0;
                    wide = (b.High() & before) != 0;
                    return q + unsigned(__builtin_ctz(b.found));
                }
                passedAmpersands = _mm_or_si128(b.a0, b.a1);
                passedBytes = _mm_or_si128(b.v0, b.v1);
                q += 32;
            }
            while (size_t(limit - q) >= 32) {
                const Block b = read(q);
                if (b.found != 0) return ended(b.found, b.Ampersands(), b.High());
                passedAmpersands = _mm_or_si128(passedAmpersands, _mm_or_si128(b.a0, b.a1));
                passedBytes = _mm_or_si128(passedBytes, _mm_or_si128(b.v0, b.v1));
                q += 32;
            }
            while (size_t(limit - q) >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
                const unsigned found = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quotes)));
                const __m128i a = _mm_cmpeq_epi8(v, ampersands);
                if (found != 0) return ended(found, unsigned(_mm_movemask_epi8(a)), unsigned(_mm_movemask_epi8(v)));
                passedAmpersands = _mm_or_si128(passedAmpersands, a);
                passedBytes = _mm_or_si128(passedBytes, v);
                q += 16;
            }
            references = unsigned(_mm_movemask_epi8(passedAmpersands));
            high = unsigned(_mm_movemask_epi8(passedBytes));
#endif
            for (; q != limit && *q != quote; ++q) {
                references |= unsigned(*q == '&');
                high |= unsigned(*q >> 7);
            }
            reference = references != 0;
            wide = high != 0;
            return q;
        } else {
            // One pass finds the closing quote and, on the way, a reference.
            q = scan::FindEither(q, limit, quote, Unit('&'));
            reference = q != limit && *q == '&';
            if (reference) q = scan::FindEither(q, limit, quote, quote);
            wide = false;
            return q;
        }
    }

    // The tag's name from just after its '<', and whether it is one the
    // usual rules read: a name that no attribute-reader token or element
    // name ends short of.
    static const Unit* TagNameEnd(const Unit* name, bool& usual) {
        uint8_t seen = 0;
        const Unit* q = name;
        for (; !Is(*q, CLASS_TAG_NAME_END); ++q) seen |= ClassOf(*q);
        usual = (seen & CLASS_ODD_IN_NAME) == 0;
        return q;
    }

    // TagNameEnd, with a pair's second byte read as part of its character.
    const Unit* ReadTagName(const Unit* name, bool& usual) const {
#if QOR_UNIT_SCAN_SSE2
        if constexpr (sizeof(Unit) == 1) {
            // Mostly the name ends within its first sixteen bytes, at the
            // first of them that may end it or be odd in it.
            if (size_t(textEnd - name) >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name));
                // The loose stops decide for names of ASCII letters alone.
                unsigned n = unsigned(__builtin_ctz(TagNameStopsLoose(v) | 0x10000u));
                if (Is(name[n], CLASS_TAG_NAME_END)) {
                    usual = true;
                    return name + n;
                }
                n = unsigned(__builtin_ctz(TagNameStops(v) | 0x10000u));
                if (Is(name[n], CLASS_TAG_NAME_END)) {
                    usual = true;
                    return name + n;
                }
            }
        }
#endif
        const Unit* const end = TagNameEnd(name, usual);
        if constexpr (sizeof(Unit) == 1 && Reading::READS_SKIPPED_BYTES) {
            if (!usual) {
                // The odd unit may be a "\" that ends a pair; none of the
                // bytes that end the name can.
                uint8_t seen = 0;
                for (const Unit* q = name; q < end;) {
                    if (byteReading.IsLead(*q) && q + 1 < end) {
                        q += 2;
                    } else {
                        seen |= ClassOf(*q++);
                    }
                }
                usual = (seen & CLASS_ODD_IN_NAME) == 0;
            }
        }
        return end;
    }

    const Unit* StartTag(const Unit* p) {
        // A second top-level element: root_has_sibling.
        if (openElements.empty() && rootStarted) return Fail(StrictLoad::FAULT);
        rootStarted = rootStarted || openElements.empty();
        bool usual;
        const Unit* nameEnd = ReadTagName(p + 1, usual);
        const Unit* next = nullptr;
        const TagShape shape = usual ? ReadAttributes(nameEnd, next) : TAG_UNUSUAL;
        if (shape == TAG_UNUSUAL) return UnusualStartTag(p);
        if (shape == TAG_EMPTY) {
            const RangeSpan<Unit> ranges = tagRanges.From(0);
            if (!AddElement(p, false, &ranges, pendingChildren.size(), nameEnd)) return nullptr;
            return next;
        }
        // Its ranges wait for its end tag, where the element is made, unless
        // too many are waiting already (an unended flood of tags): then the
        // tag is read again there.
        if (tagRanges.size() <= WAITING_RANGES - waitingRanges.size()) {
            keptRanges.push_back({uint32_t(openElements.size()), uint32_t(waitingRanges.size())});
            waitingRanges.append(tagRanges.data(), tagRanges.size());
        }
        openElements.push_back({OffsetOf(p), uint32_t(pendingChildren.size())});
        return next;
    }

    // The node at p as the tolerant parser's own scanner reads it (the UTF-16
    // pass only): node receives it, and the result is where the scan ended.
    const Unit* ScanByTolerantScanner(const Unit* p, NodeInfo& node) {
        TokenState state;
        state.text = textBegin;
        state.scanPos = int32_t(OffsetOf(p));
        ScanNode(state, node);
        return textBegin + state.scanPos;
    }

    // A start tag read by the tolerant parser's own node scanner.
    const Unit* UnusualStartTag(const Unit* p) {
        if constexpr (sizeof(Unit) != sizeof(WideChar)) {
            return Fail(StrictLoad::UNSURE);
        } else {
            NodeInfo node;
            const Unit* next = ScanByTolerantScanner(p, node);
            if (node.kind != NODE_START_TAG) return Fail(StrictLoad::FAULT);
            if ((node.nodeFlags & NODE_EMPTY_TAG) != 0) {
                if (!AddElement(p, true, nullptr, pendingChildren.size())) return nullptr;
                return next;
            }
            openElements.push_back({OffsetOf(p) | UNUSUAL_TAG, uint32_t(pendingChildren.size())});
            return next;
        }
    }

    // Whether the unit of the open element's name where an end tag's name
    // ended the match lets it match: a unit that ends the tag's name, or a
    // "=", "[" or "]", after which the node scanner's name of a request
    // goes on.
    static bool EndsMatchedName(Unit after) {
        return Is(after, CLASS_TAG_NAME_END) || after == '=' || after == '[' || after == ']';
    }

    // Whether the end tag whose name starts at token is the usual
    // "</name>" closing the open element: then matched is where the open
    // name's match ends, and tagEnd its '>'. Its name's end, its '>' and the
    // compare come from one load of each name; the open one lies before, so
    // it is readable too. Otherwise the slower reading decides.
    QOR_SCAN_INLINE bool ClosesOpenElement(const Unit* token, const Unit*& matched, const Unit*& tagEnd) const {
#if QOR_UNIT_SCAN_SSE2
        if constexpr (sizeof(Unit) == 1) {
            if (size_t(textEnd - token) < 16 || openElements.empty()) return false;
            const Unit* const name = textBegin + (openElements.back().tag & ~UNUSUAL_TAG) + 1;
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(token));
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(name));
            const unsigned ends = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('>'))));
            // Whitespace, zero and "/" end a name too (with the other control
            // bytes, which the slower reading tells apart).
            const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x20)), v);
            const unsigned stops =
                ends | unsigned(_mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(v, _mm_set1_epi8('/')))));
            const unsigned n = unsigned(__builtin_ctz(stops | 0x10000u));
            const unsigned before = (1u << n) - 1;
            unsigned odd = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, w))) & before;
            if constexpr (Reading::READS_SKIPPED_BYTES) odd |= unsigned(_mm_movemask_epi8(v)) & before;
            if (((ends >> n) & 1) == 0 || odd != 0 || !EndsMatchedName(name[n])) return false;
            matched = name + n;
            tagEnd = token + n;
            return true;
        }
#endif
        (void)token;
        (void)matched;
        (void)tagEnd;
        return false;
    }

    const Unit* EndTag(const Unit* p) {
        const Unit* const token = p + 2;
        const Unit* matched = nullptr;
        const Unit* q = nullptr;
        if (!ClosesOpenElement(token, matched, q)) {
            q = token;
            while (!Is(*q, CLASS_TAG_NAME_END)) ++q;
            const size_t n = size_t(q - token);
            q = FindUnit(q, textEnd, Unit('>'));
            if (q == textEnd) return Fail(StrictLoad::FAULT);  // unterminated
            if (!Skipped(token, q)) return Fail(StrictLoad::UNSURE);
            // A lone end tag, or one that closes an outer element and leaves
            // the inner ones unended.
            if (openElements.empty()) return Fail(StrictLoad::FAULT);
            // The open element's name as the node scanner read it matches
            // when the end tag's name is all of it, or the part before a "=",
            // "[" or "]" (the names of a request).
            const Unit* name = textBegin + (openElements.back().tag & ~UNUSUAL_TAG) + 1;
            for (size_t k = 0; k < n; ++k) {
                if (name[k] != token[k]) return Mismatch(name, token, n);
            }
            if (!EndsMatchedName(name[n])) return Mismatch(name, token, n);
            matched = name + n;
        }
        const OpenElement top = openElements.back();
        openElements.pop_back();
        // Its ranges are made into the element where they wait.
        const RangeSpan<Unit>* kept = nullptr;
        RangeSpan<Unit> ranges{};
        size_t first = 0;
        if (!keptRanges.empty() && keptRanges.back().depth == openElements.size()) {
            first = keptRanges.back().firstRange;
            keptRanges.pop_back();
            ranges = waitingRanges.From(first);
            kept = &ranges;
        }
        // The names matched up to a unit that ends the open element's tag
        // name, or one that only a request's name holds.
        const bool made = AddElement(textBegin + (top.tag & ~UNUSUAL_TAG), (top.tag & UNUSUAL_TAG) != 0, kept,
                                     top.firstChild, Is(*matched, CLASS_TAG_NAME_END) ? matched : nullptr);
        if (kept != nullptr) waitingRanges.resize(first);
        if (!made) return nullptr;
        return q + 1;
    }

    // An end tag that does not close the open element: a fault, unless
    // UTF-8 bytes that differ may decode alike (every bad sequence is one
    // U+FFFD), which only the decoded text can tell.
    const Unit* Mismatch(const Unit* name, const Unit* token, size_t n) {
        if constexpr (sizeof(Unit) == 1) {
            for (size_t k = 0; k < n; ++k) {
                if (token[k] >= 0x80) return Fail(StrictLoad::UNSURE);
            }
            for (const Unit* q = name; !Is(*q, CLASS_TAG_NAME_END); ++q) {
                if (*q >= 0x80) return Fail(StrictLoad::UNSURE);
            }
        }
        (void)name;
        (void)token;
        (void)n;
        return Fail(StrictLoad::FAULT);
    }

    // "<!": a comment, a CDATA section or a document type declaration.
    const Unit* Declaration(const Unit* p) {
        if (p[2] == '-') {
            if (p[3] != '-') return Fail(StrictLoad::FAULT);
            return SkipPast(p + 4, Unit('-'));
        }
        if (p[2] == '[') {
            if (p[3] != 'C') return Fail(StrictLoad::FAULT);
            return SkipPast(p + 4, Unit(']'));
        }
        if (p[2] != 'D') return Fail(StrictLoad::FAULT);
        if constexpr (sizeof(Unit) != sizeof(WideChar)) {
            return Fail(StrictLoad::UNSURE);
        } else {
            NodeInfo node;
            const Unit* next = ScanByTolerantScanner(p, node);
            if (node.kind != NODE_DOCTYPE) return Fail(StrictLoad::FAULT);
            return next;
        }
    }

    // Past the first '>' from q whose two units before are `twice` twice
    // ("-->", "]]>"); they may be the node's own opening.
    const Unit* SkipPast(const Unit* q, Unit twice) {
        const Unit* read = q;  // the bytes before it read as whole characters
        for (;;) {
            q = FindUnit(q, textEnd, Unit('>'));
            if (q == textEnd) return Fail(StrictLoad::FAULT);
            if (q[-1] == twice && q[-2] == twice) {
                if constexpr (sizeof(Unit) == 1 && Reading::READS_SKIPPED_BYTES) {
                    // A "]" may be the second byte of a pair, which ends
                    // nothing; the two may also be the node's own opening.
                    const Unit* walked = q - 2 < read ? q - 2 : byteReading.Walk(read, q - 2);
                    if (walked == nullptr) return Fail(StrictLoad::UNSURE);
                    if (walked == q - 2) return q + 1;
                    read = walked;
                } else {
                    return q + 1;
                }
            }
            ++q;
        }
    }

    // "<?" up to the first '>' after a '?', the '>' lying past offset 2 of
    // the text (so "<?>" at its very start does not end there).
    const Unit* ProcessingInstruction(const Unit* p) {
        const Unit* q = p + 2;
        for (;;) {
            q = FindUnit(q, textEnd, Unit('>'));
            if (q == textEnd) return Fail(StrictLoad::FAULT);
            if (q[-1] == '?' && q - textBegin > 2) return Skipped(p + 2, q) ? q + 1 : Fail(StrictLoad::UNSURE);
            ++q;
        }
    }

    // Makes the element whose start tag is at tag, with the pending children
    // from firstChild on; read: its attribute ranges where the pass read them
    // already, else null. knownNameEnd: the end of the tag's name where the
    // caller found it already, else null. The document element goes to
    // rootElement.
    bool AddElement(const Unit* tag, bool unusual, const RangeSpan<Unit>* read, size_t firstChild,
                    const Unit* knownNameEnd = nullptr) {
        Text name;
        if (unusual) {
            if constexpr (sizeof(Unit) == sizeof(WideChar)) {
                const uint32_t offset = OffsetOf(tag);
                const CXmlDoc::NameSpan span = ElementNameSpanAt(textBegin, int32_t(offset));
                name = Text(textBegin + span.start, size_t(span.length));
                ReadAttributeSpans(textBegin, int32_t(offset), 0, loadScratch.spans);
                SortAttributeSpans(textBegin, loadScratch);
                return MakeElement(name, loadScratch.entries, firstChild);
            }
        }
        bool usual;
        const Unit* nameEnd = knownNameEnd != nullptr ? knownNameEnd : TagNameEnd(tag + 1, usual);
        RangeSpan<Unit> ranges;
        if (read != nullptr) {
            ranges = *read;
        } else {
            const Unit* next;
            ReadAttributes(nameEnd, next);
            ranges = tagRanges.From(0);
        }
        if constexpr (sizeof(Unit) == 1) {
            const Direct made = MakeElementDirectChosen(tag + 1, nameEnd, firstChild, ranges);
            if (made != Direct::OTHER_WAY) return made == Direct::MADE;
        }
        if (!CollectEntries(tag + 1, nameEnd, name, ranges)) {
            passOutcome = StrictLoad::UNSURE;
            return false;
        }
        SortEntries();
        return MakeElement(name, tagEntries, firstChild);
    }

    enum class Direct { MADE, FAILED, OTHER_WAY };

    // The count ranges' names in name order, by insertion by their keys'
    // first seven bytes and then their whole names, which keeps equal names
    // in the order of the tag; the first of them stays, with its value. How
    // many stay.
    static size_t SortNames(const AttributeRange<Unit>* ranges, size_t count, uint8_t* order) {
        const auto less = [&](size_t a, size_t b) {
            const uint64_t ka = ranges[a].key >> 8;
            const uint64_t kb = ranges[b].key >> 8;
            if (ka != kb) return ka < kb;
            const size_t na = size_t(ranges[a].nameEnd - ranges[a].name);
            const size_t nb = size_t(ranges[b].nameEnd - ranges[b].name);
            if (na <= 7 || nb <= 7) return na < nb;
            const int c = std::memcmp(ranges[a].name + 7, ranges[b].name + 7, std::min(na, nb) - 7);
            return c != 0 ? c < 0 : na < nb;
        };
        for (size_t i = 0; i < count; ++i) {
            size_t j = i;
            while (j > 0 && less(i, order[j - 1])) {
                order[j] = order[j - 1];
                --j;
            }
            order[j] = uint8_t(i);
        }
        size_t kept = count > 0 ? 1 : 0;
        for (size_t i = 1; i < count; ++i) {
            if (less(order[kept - 1], order[i])) order[kept++] = order[i];
        }
        return kept;
    }

    // Into packed, the count keys of ranges (count at most WIDTH, 4 or 8)
    // in order, with padding up to WIDTH; whether two are tied, as SortFour
    // and SortEight tell it. Sibling tags mostly carry the same names in
    // the same order, so the keys of the last tag of each count, and how
    // they sorted, are kept: equal keys take the sorted ones kept (the
    // padding of a count is always the same, so only the tag's own keys
    // are compared). A text whose tags seldom repeat stops looking
    // (sortTrust).
    template <size_t WIDTH>
    bool SortRemembered(const AttributeRange<Unit>* ranges, size_t count, uint64_t* packed) {
        // Past a tag's ranges lie CRangeList::SPARE more: WIDTH keys are
        // taken without a branch on the count, and padding written over the
        // ones past the tag's.
        const auto take = [&] {
            for (size_t i = 0; i < WIDTH; ++i) packed[i] = ranges[i].key;
            std::memcpy(packed + count, PADDING_KEYS + count, WIDTH * sizeof(uint64_t));
        };
        if (sortTrust == 0) {
            take();
            return WIDTH == 4 ? SortFour(packed) : SortEight(packed);
        }
        SortedKeys& last = sortedKeys[count];
        uint64_t differ = 0;
        for (size_t i = 0; i < count; ++i) differ |= ranges[i].key ^ last.unsorted[i];
        if (differ == 0) {
            if (sortTrust < MOST_SORT_TRUST) ++sortTrust;
            std::memcpy(packed, last.sorted, WIDTH * sizeof(uint64_t));
            return last.tied;
        }
        --sortTrust;
        take();
        std::memcpy(last.unsorted, packed, WIDTH * sizeof(uint64_t));
        const bool tied = WIDTH == 4 ? SortFour(packed) : SortEight(packed);
        std::memcpy(last.sorted, packed, WIDTH * sizeof(uint64_t));
        last.tied = tied;
        return tied;
    }

    // The element of a tag whose names are all ASCII, made without a list
    // of decoded entries: its attributes are sorted by their names' bytes,
    // whose order is then that of their units, and each name and ASCII
    // value is widened where it goes in the attribute block. OTHER_WAY
    // when CollectEntries must make it (the document element, a name that
    // is not ASCII, many attributes or long ones); FAILED (UNSURE) when a
    // value does not decode.
    Direct MakeElementDirect(const unsigned char* tagName, const unsigned char* nameEnd, size_t firstChild,
                             RangeSpan<Unit> tagSpan) {
        constexpr size_t MOST = 16;
        const size_t count = tagSpan.size();
        if (openElements.empty() || count > MOST) return Direct::OTHER_WAY;
        const size_t nameLength = size_t(nameEnd - tagName);
        bool wideName;
        NameKey(tagName, nameLength, size_t(textEnd - tagName) >= 8, wideName);
        if (wideName) return Direct::OTHER_WAY;

        const AttributeRange<Unit>* const ranges = tagSpan.data();
        // The names and values lie in the tag's area in turn, so no piece is
        // longer than it, and their units together are at most its bytes
        // and two zeros an attribute.
        const unsigned char* const areaEnd = count > 0 ? ranges[count - 1].valueEnd : nameEnd;
        const size_t area = size_t(areaEnd - tagName);
        if (area > AttributeMap::SLOT_TEXT_LIMIT) {
            for (size_t i = 0; i < count; ++i) {
                if (size_t(ranges[i].nameEnd - ranges[i].name) > AttributeMap::SLOT_TEXT_LIMIT ||
                    size_t(ranges[i].valueEnd - ranges[i].value) > AttributeMap::SLOT_TEXT_LIMIT) {
                    return Direct::OTHER_WAY;
                }
            }
        }
        // Past the area the text has sixteen bytes more: every piece may be
        // read sixteen bytes at a time.
        const bool roomy = size_t(textEnd - areaEnd) >= 16;
        // The low byte of each sorted key is the index of a range to keep,
        // in name order.
        uint64_t packed[MOST];
        size_t kept = count;
        if (count > 0) {
            bool tied;
            uint64_t highest;
            if (count <= 4) {
                tied = SortRemembered<4>(ranges, count, packed);
                highest = packed[3];
            } else if (count <= 8) {
                tied = SortRemembered<8>(ranges, count, packed);
                highest = packed[7];
            } else {
                for (size_t i = 0; i < count; ++i) packed[i] = ranges[i].key;
                tied = SortMany(packed, count);
                highest = packed[count - 1];
            }
            // The key of a name that is not ASCII sorts above every other.
            if ((highest & WIDE_KEY) != 0) return Direct::OTHER_WAY;
            // Mostly the names differ within their first seven bytes: then
            // the keys sort alone, and no name is repeated.
            if (tied) {
                uint8_t order[MOST];
                kept = SortNames(ranges, count, order);
                for (size_t k = 0; k < kept; ++k) packed[k] = order[k];
            }
        }
        if constexpr (Reading::READS_SKIPPED_BYTES) {
            // The value of a repeated name is left out and so never read
            // here, yet a lead byte at its end would take its closing quote.
            if (kept < count) return Direct::OTHER_WAY;
        }

        // A value of n bytes decodes to at most n units, and unescaping only
        // shortens it: the piece is sized for that, each value decoded where
        // it goes, and what the block did not take is given back after.
        const size_t mostUnits = area + 2 * kept;
        const size_t childCount = pendingChildren.size() - firstChild;
        const size_t mostAttributeBytes =
            kept > 0 ? (AttributeMap::LaidOutBlockBytes(kept, mostUnits) + 7) & ~size_t(7) : 0;
        const size_t childBytes = childCount * sizeof(IQorXMLObject*);
        const size_t nameBytes = (nameLength + 1) * sizeof(QorChar);
        // What a decoder may write past the last value.
        constexpr size_t OVERRUN_BYTES = 16 * sizeof(WideChar);
        const size_t mostBytes = mostAttributeBytes + childBytes + nameBytes + OVERRUN_BYTES;
        void* room = nullptr;
        COwnedReference<CImplQorXMLObject> element(CImplQorXMLObject::CreateInArena(arena, mostBytes, &room));
        char* const parts = static_cast<char*>(room);
        size_t attributeBytes = 0;
        uint32_t at = 0;
        if (kept > 0) {
            AttributeMap::Slot* slots;
            QorChar* block;
            element->attributes.AdoptLaidOutBlock(parts, kept, slots, block);
            // Whether the pieces may be widened sixteen bytes a step is
            // decided once for the tag.
            const bool laid = roomy ? LayAttributes<true>(ranges, packed, kept, slots, block, at)
                                    : LayAttributes<false>(ranges, packed, kept, slots, block, at);
            if (!laid) return Failed();
            attributeBytes = (AttributeMap::LaidOutBlockBytes(kept, at) + 7) & ~size_t(7);
        }
        countedUnits += ElementTextUnits(nameLength, childCount > 0, kept, at - 2 * kept);
        if (childCount > 0) {
            auto** list = reinterpret_cast<IQorXMLObject**>(parts + attributeBytes);
            std::memcpy(list, pendingChildren.from(firstChild), childBytes);
            element->children.BorrowIntoUnowned(list, childCount);
            pendingChildren.HandOver(firstChild);
        }
        auto* nameUnits = reinterpret_cast<QorChar*>(parts + attributeBytes + childBytes);
        WidenPiece(tagName, nameLength, nameUnits, roomy);
        nameUnits[nameLength] = 0;
        element->name.BorrowIntoUnowned(nameUnits, nameLength);
        arena.Trim(nameUnits + nameLength + 1);
        pendingChildren.Push(element);
        return Direct::MADE;
    }

    // MakeElementDirect, the copy built for SSSE3 where the pass's reading
    // has one.
    QOR_SCAN_INLINE Direct MakeElementDirectChosen(const unsigned char* tagName, const unsigned char* nameEnd,
                                                   size_t firstChild, RangeSpan<Unit> tagSpan) {
#if QOR_UNIT_SCAN_SSSE3
        if constexpr (BUILT_FOR_SHUFFLE<Reading>) {
            return MakeElementDirectShuffle(tagName, nameEnd, firstChild, tagSpan);
        }
#endif
        return MakeElementDirect(tagName, nameEnd, firstChild, tagSpan);
    }

#if QOR_UNIT_SCAN_SSSE3
    // Every call in it inlined (the value decoder's runs too, which
    // inline only into a function built for SSSE3).
    __attribute__((target("ssse3"), flatten, noinline)) Direct MakeElementDirectShuffle(
        const unsigned char* tagName, const unsigned char* nameEnd, size_t firstChild, RangeSpan<Unit> tagSpan) {
        return MakeElementDirect(tagName, nameEnd, firstChild, tagSpan);
    }
#endif

    // The kept ranges' names and values, in the order of packed's low
    // bytes, laid out in block from unit at on (at: past the last of
    // them); false when a value does not decode.
    template <bool ROOMY>
    bool LayAttributes(const AttributeRange<Unit>* ranges, const uint64_t* packed, size_t kept,
                       AttributeMap::Slot* slots, QorChar* block, uint32_t& at) const {
#if QOR_UNIT_SCAN_SSSE3
        if constexpr (BUILT_FOR_SHUFFLE<Reading>) {
            return LayAttributesShuffle<ROOMY>(ranges, packed, kept, slots, block, at);
        }
#endif
        size_t unit = at;  // a register's width, so no index needs widening
        if (LayPieces<ROOMY, false>(ranges, packed, 0, kept, slots, block, unit) > kept) return false;
        at = uint32_t(unit);
        return true;
    }

#if QOR_UNIT_SCAN_SSSE3
    // LayAttributes where the value decoder is inlined (the copy built for
    // SSSE3): up to the first value to decode in a loop of its own, as the
    // decoder in the other pushes its pointers to the stack.
    template <bool ROOMY>
    QOR_SCAN_INLINE bool LayAttributesShuffle(const AttributeRange<Unit>* ranges, const uint64_t* packed,
                                              size_t kept, AttributeMap::Slot* slots, QorChar* block,
                                              uint32_t& at) const {
        size_t unit = at;
        const size_t k = LayPieces<ROOMY, true>(ranges, packed, 0, kept, slots, block, unit);
        if (k < kept && LayPieces<ROOMY, false>(ranges, packed, k, kept, slots, block, unit) > kept) return false;
        at = uint32_t(unit);
        return true;
    }

#endif

    // The kept ranges from first on, in the order of packed's low bytes,
    // laid out in block from unit at on, at moved past them; with
    // ASCII_ONLY only up to the first value to decode. Where they end: kept
    // when all are laid out, past it when a value does not decode.
    template <bool ROOMY, bool ASCII_ONLY>
    QOR_SCAN_INLINE size_t LayPieces(const AttributeRange<Unit>* ranges, const uint64_t* packed, size_t first,
                                     size_t kept, AttributeMap::Slot* slots, QorChar* block, size_t& at) const {
        size_t unit = at;
        for (size_t k = first; k < kept; ++k) {
            const AttributeRange<Unit>& range = ranges[uint8_t(packed[k])];
            if (ASCII_ONLY && range.wideValue) {
                at = unit;
                return k;
            }
            const size_t n = size_t(range.nameEnd - range.name);
            AttributeMap::Slot& slot = slots[k];
            slot.name = uint32_t(unit);
            slot.nameLength = uint16_t(n);
            WidenPiece(range.name, n, block + unit, ROOMY);
            unit += n;
            block[unit++] = 0;
            WideChar* const value = block + unit;
            WideChar* valueEnd;
            if (!ASCII_ONLY && range.wideValue) {
                // Its own pointer for the decoder, so that valueEnd stays in
                // a register on the usual way.
                WideChar* decoded = value;
                if (!byteReading.Decode(range.value, range.valueEnd, textEnd, decoded)) return kept + 1;
                valueEnd = decoded;
            } else {
                const size_t bytes = size_t(range.valueEnd - range.value);
                WidenPiece(range.value, bytes, value, ROOMY);
                valueEnd = value + bytes;
            }
            if (range.hasReference) valueEnd = UnescapeMarkupInto(value, value, int32_t(valueEnd - value));
            const size_t length = size_t(valueEnd - value);
            slot.valueLength = uint16_t(length);
            unit += length;
            block[unit++] = 0;
        }
        at = unit;
        return kept;
    }

    // The n ASCII bytes at from widened at to. When roomy, sixteen bytes a
    // step: the bytes up to sixteen past the piece may be read, and the
    // fifteen units after it written over, as parts written later go there
    // (the piece has room for that past its last part).
    void WidenPiece(const unsigned char* from, size_t n, WideChar* to, bool roomy) const {
#if QOR_UNIT_SCAN_SSE2
        if (roomy) {
            const __m128i zero = _mm_setzero_si128();
            size_t i = 0;
            do {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(bytes, zero));
                i += 16;
            } while (i < n);
            return;
        }
#else
        (void)roomy;
#endif
        scan::WidenAsciiExact(from, n, to);
    }

    Direct Failed() {
        passOutcome = StrictLoad::UNSURE;
        return Direct::FAILED;
    }

    // tagEntries from tagSpan, in the order of the tag, and the element's
    // name; false (UNSURE) when a name or value does not decode.
    bool CollectEntries(const Unit* tagName, const Unit* nameEnd, Text& name, RangeSpan<Unit> tagSpan) {
        tagEntries.clear();
        if constexpr (sizeof(Unit) == sizeof(WideChar)) {
            size_t room = 0;
            for (const auto& range : tagSpan) {
                if (range.hasReference) room += size_t(range.valueEnd - range.value);
            }
            WideChar* out = UnitRoom(room);
            name = Text(tagName, size_t(nameEnd - tagName));
            for (const auto& range : tagSpan) {
                Text value(range.value, size_t(range.valueEnd - range.value));
                if (range.hasReference) {
                    WideChar* end = UnescapeMarkupInto(out, range.value, int32_t(value.size()));
                    value = Text(out, size_t(end - out));
                    out = end;
                }
                tagEntries.push_back({Text(range.name, size_t(range.nameEnd - range.name)), value});
            }
            return true;
        } else {
            // Each name and value is decoded where its bytes lie from the
            // tag's name on, as UTF-8 gives at most one UTF-16 unit a byte.
            // Mostly the whole tag is ASCII up to its last value, and one
            // widening run does all; a piece past that run is decoded on its
            // own (what a decoder writes past a piece's end lies where later
            // pieces go, or in the room past the last).
            const unsigned char* const areaEnd = tagSpan.empty() ? nameEnd : tagSpan.back().valueEnd;
            const size_t area = size_t(areaEnd - tagName);
            WideChar* const base = UnitRoom(area);
            const unsigned char* const widened = tagName + scan::WidenAscii(tagName, area, textEnd, base);
            if (widened == areaEnd) {
                name = Text(base, size_t(nameEnd - tagName));
                for (const auto& range : tagSpan) {
                    WideChar* const valueStart = base + (range.value - tagName);
                    const size_t valueLength = size_t(range.valueEnd - range.value);
                    WideChar* const valueEnd =
                        range.hasReference ? UnescapeMarkupInto(valueStart, valueStart, int32_t(valueLength))
                                           : valueStart + valueLength;
                    tagEntries.push_back({Text(base + (range.name - tagName), size_t(range.nameEnd - range.name)),
                                        Text(valueStart, size_t(valueEnd - valueStart))});
                }
                return true;
            }
            const auto piece = [&](const unsigned char* from, const unsigned char* to, WideChar*& out) {
                out = base + (from - tagName);
                if (to <= widened) {
                    out += to - from;
                    return true;
                }
                return byteReading.Decode(from, to, textEnd, out);
            };
            WideChar* out;
            if (!piece(tagName, nameEnd, out)) return false;
            name = Text(base, size_t(out - base));
            for (const auto& range : tagSpan) {
                if (!piece(range.name, range.nameEnd, out)) return false;
                WideChar* const nameStart = base + (range.name - tagName);
                const Text attributeName(nameStart, size_t(out - nameStart));
                if (!piece(range.value, range.valueEnd, out)) return false;
                WideChar* const valueStart = base + (range.value - tagName);
                if (range.hasReference) {
                    out = UnescapeMarkupInto(valueStart, valueStart, int32_t(out - valueStart));
                }
                tagEntries.push_back({attributeName, Text(valueStart, size_t(out - valueStart))});
            }
            return true;
        }
    }

    // Room for n decoded units, kept from one element to the next; what
    // it held before is gone.
    WideChar* UnitRoom(size_t n) {
        n += 16;  // what a decoder may write past the end
        if (n > unitRoom) {
            decodedUnits.reset();
            decodedUnits.reset(new WideChar[n]);
            unitRoom = n;
        }
        return decodedUnits.get();
    }

    // Name order, each name once with the value of its first appearance:
    // what setting them one by one in the order of the tag leaves, since no
    // name of the usual shape holds "[" or "]" and so a request for one
    // matches its own name only.
    void SortEntries() {
        const size_t count = tagEntries.size();
        if (count < 2) return;
        if (count > 16) {
            // Stable: of equal names the first keeps its place, and its value.
            std::stable_sort(tagEntries.begin(), tagEntries.end(),
                             [](const Entry& a, const Entry& b) { return a.first < b.first; });
        } else {
            // By a key of the first four units (a missing one as 0, which no
            // name holds, so a shorter name comes first), then by the names:
            // the names' own order, with few comparisons of whole names.
            // Insertion keeps equal names in the order of the tag.
            uint64_t keys[16];
            Entry* entries = tagEntries.data();
            for (size_t i = 0; i < count; ++i) {
                const Text n = entries[i].first;
                const WideChar* d = n.data();
                const size_t size = n.size();
                keys[i] = uint64_t(d[0]) << 48 | uint64_t(size > 1 ? d[1] : 0) << 32 |
                          uint64_t(size > 2 ? d[2] : 0) << 16 | uint64_t(size > 3 ? d[3] : 0);
            }
            for (size_t i = 1; i < count; ++i) {
                const uint64_t key = keys[i];
                const Entry moving = entries[i];
                size_t j = i;
                while (j > 0 && (key < keys[j - 1] ||
                                 (key == keys[j - 1] && moving.first < entries[j - 1].first))) {
                    keys[j] = keys[j - 1];
                    entries[j] = entries[j - 1];
                    --j;
                }
                keys[j] = key;
                entries[j] = moving;
            }
            // Names of different keys differ.
            size_t kept = 1;
            for (size_t i = 1; i < count; ++i) {
                if (keys[i] != keys[kept - 1] || entries[i].first != entries[kept - 1].first) {
                    keys[kept] = keys[i];
                    entries[kept++] = entries[i];
                }
            }
            tagEntries.resize(kept);
            return;
        }
        size_t kept = 1;
        for (size_t i = 1; i < count; ++i) {
            if (tagEntries[i].first != tagEntries[kept - 1].first) tagEntries[kept++] = tagEntries[i];
        }
        tagEntries.resize(kept);
    }

    bool MakeElement(Text name, const std::vector<Entry>& entries, size_t firstChild) {
        const size_t count = pendingChildren.size() - firstChild;
        IQorXMLObject* const* first = pendingChildren.from(firstChild);
        if (openElements.empty()) {
            // The document element: its parts go to the loading element,
            // which may be anywhere, so they are its own.
            size_t attributeUnits = 0;
            for (const Entry& entry : entries) attributeUnits += entry.first.size() + entry.second.size();
            countedUnits += ElementTextUnits(name.size(), count > 0, entries.size(), attributeUnits);
            COwnedReference<CImplQorXMLObject> element(new CImplQorXMLObject());
            element->name.assign(name.data(), name.size());
            if (!entries.empty()) element->attributes.AssignSorted(entries.data(), entries.size());
            element->children.reserve(count);
            for (size_t i = 0; i < count; ++i) element->children.push_back(first[i]);
            pendingChildren.HandOver(firstChild);
            rootElement = std::move(element);
            return true;
        }
        // One piece of the arena: the element, its attribute block, its
        // child list and its name.
        const size_t blockBytes = AttributeMap::BlockBytes(entries.data(), entries.size());
        const size_t attributeBytes = (blockBytes + 7) & ~size_t(7);
        // Entries that take no block go into a tree, which marks the tree
        // changed: their count does not matter then.
        countedUnits += ElementTextUnits(name.size(), count > 0, entries.size(),
                                       AttributeMap::BlockTextUnits(blockBytes, entries.size()));
        const size_t childBytes = count * sizeof(IQorXMLObject*);
        const size_t nameUnits = name.empty() ? 0 : name.size() + 1;
        void* room = nullptr;
        COwnedReference<CImplQorXMLObject> element(CImplQorXMLObject::CreateInArena(
            arena, attributeBytes + childBytes + nameUnits * sizeof(QorChar), &room));
        char* const parts = static_cast<char*>(room);
        if (attributeBytes > 0) {
            element->attributes.AssignSortedInPlace(parts, entries.data(), entries.size());
        } else if (!entries.empty()) {
            // Too many or too long for a block: a tree of them on the heap,
            // which only the element's own end frees.
            element->attributes.AssignSorted(entries.data(), entries.size());
            element->Touch();
        }
        if (count > 0) {
            auto** list = reinterpret_cast<IQorXMLObject**>(parts + attributeBytes);
            std::memcpy(list, first, childBytes);
            element->children.Borrow(list, count);
            pendingChildren.HandOver(firstChild);
        }
        if (nameUnits > 0) {
            auto* units = reinterpret_cast<QorChar*>(parts + attributeBytes + childBytes);
            std::memcpy(units, name.data(), name.size() * sizeof(QorChar));
            units[name.size()] = 0;
            element->name.Borrow(units, name.size());
        }
        pendingChildren.Push(element);
        return true;
    }

    const Unit* const textBegin;
    const Unit* const textEnd;
    const Reading byteReading;
    StrictLoad passOutcome = StrictLoad::FAULT;
    bool rootStarted = false;
    std::vector<OpenElement> openElements;
    CPendingChildren pendingChildren;
    COwnedReference<CImplQorXMLObject> rootElement;
    size_t countedUnits = 0;  // for the writer: ElementTextUnits of each element made
    // The last keys of a tag of each count up to eight, as SortRemembered
    // found them (all zero at first, which no key of a name is).
    struct SortedKeys {
        uint64_t unsorted[8];
        uint64_t sorted[8];
        bool tied;
    };
    SortedKeys sortedKeys[9] = {};
    // Up with each tag whose keys repeat, down with each that does not;
    // at zero no more are looked at.
    static constexpr uint32_t MOST_SORT_TRUST = 256;
    uint32_t sortTrust = 64;
    CRangeList<Unit> tagRanges;
    CRangeList<Unit> waitingRanges;
    std::vector<KeptRanges> keptRanges;
    std::vector<Entry> tagEntries;
    std::unique_ptr<WideChar[]> decodedUnits;
    size_t unitRoom = 0;
    LoadScratch loadScratch;
    CTreeArena arena;
};

// Each copy of the pass in a function of its own, so that choosing one
// leaves the other's code as it is.
template <class Reading>
__attribute__((noinline)) StrictLoad RunBytePass(const unsigned char* begin, const unsigned char* end,
                                                 COwnedReference<CImplQorXMLObject>& root) {
    return CStrictPass<unsigned char, Reading>(begin, end).Run(root);
}

}  // namespace

StrictLoad LoadStrictText(const WideChar* begin, const WideChar* end,
                          COwnedReference<CImplQorXMLObject>& root) {
    return CStrictPass<WideChar>(begin, end).Run(root);
}

StrictLoad LoadStrictUtf8(const unsigned char* begin, const unsigned char* end,
                          COwnedReference<CImplQorXMLObject>& root) {
    // The copy built for SSSE3 gains where values need decoding and costs a
    // little where none do (its element making keeps more on the stack), so
    // a text that starts with few bytes above 0x7F takes the other.
    constexpr size_t SAMPLE = 2048;
    const size_t sampled = std::min(size_t(end - begin), SAMPLE);
    return LoadStrictUtf8By(scan::CountHighBytes(begin, sampled) * 32 >= sampled && sampled > 0, begin, end, root);
}

StrictLoad LoadStrictUtf8By(bool shuffle, const unsigned char* begin, const unsigned char* end,
                            COwnedReference<CImplQorXMLObject>& root) {
#if QOR_UNIT_SCAN_SSSE3
    if (shuffle && scan::HasByteShuffle()) return RunBytePass<CUtf8ShuffleReading>(begin, end, root);
#else
    (void)shuffle;
#endif
    return RunBytePass<CUtf8Reading>(begin, end, root);
}

StrictLoad LoadStrictCodePage(uint32_t codePage, const unsigned char* begin, const unsigned char* end,
                              COwnedReference<CImplQorXMLObject>& root) {
    const platform::CodePageTable* table = platform::ConversionTable(codePage);
    const CCodePageReading* reading = table != nullptr ? CCodePageReading::Shared(*table) : nullptr;
    if (reading == nullptr) return StrictLoad::UNSURE;
    return CStrictPass<unsigned char, CCodePageReading>(begin, end, *reading).Run(root);
}

size_t StrictTextLength(const WideChar* text) {
    return std::char_traits<WideChar>::length(text);
}

}  // namespace qor
