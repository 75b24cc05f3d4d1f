// Loading and serialising element trees.
//
// The loader walks the document with the cursor and keeps the chain of
// elements being filled on an explicit stack; the writer keeps one frame per
// open element with the index of its next child. Both produce exactly what
// one call per level would, in the same order, at any depth.
//
// Serialising through AppendElement costs, for each element, a text insertion
// before the end tags of all its ancestors and a walk over those ancestors,
// so a tree nested n deep takes time in n squared (seconds for twenty
// thousand levels, hours for a million). The layout that AppendElement and
// SetAttributeValue produce is fixed, though, and for names that the
// tokenizer reads as single plain words it is simple: each element on its
// own line, empty-element tags for elements without children, attributes in
// name order. SerialiseTree writes that text directly in one pass when every
// name is plain, and falls back to the document operations otherwise (a name
// holding a space or mark-up can change how later attributes and end tags
// are placed).
#include "element/tree_xml.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/attribute_reader.h"
#include "engine/escape.h"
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

// Bit c of the masks for units c below 128: 0, XML whitespace and the
// delimiters IsPlainName refuses, so that each unit of a name costs one test.
constexpr uint64_t Bit(char c) { return 1ull << (static_cast<unsigned>(c) & 63); }
constexpr uint64_t NOT_PLAIN_LOW = Bit('\0') | Bit(' ') | Bit('\t') | Bit('\n') | Bit('\r') |
                                   Bit('<') | Bit('>') | Bit('=') | Bit('/') | Bit('?') |
                                   Bit('!') | Bit('"') | Bit('\'') | Bit(';');
constexpr uint64_t NOT_PLAIN_HIGH = Bit('\\') | Bit('[') | Bit(']');

// A name the tokenizer reads as exactly one word that no other name of the
// same tag can match: not empty, and none of the name delimiters, the ends
// of a name in a request (" =/[]") or a zero unit.
bool IsPlainName(std::basic_string_view<WideChar> name) {
    if (name.empty()) return false;
    for (WideChar c : name) {
        if (c >= 128) continue;
        const uint64_t mask = c < 64 ? NOT_PLAIN_LOW : NOT_PLAIN_HIGH;
        if (((mask >> (c & 63)) & 1) != 0) return false;
    }
    return true;
}

enum PlainWrite { PLAIN_WRITTEN, PLAIN_NOT_PLAIN, PLAIN_TOO_LONG };

// The serialised text is written in pieces of a few bytes each. They go
// into blocks of units of the writer's own, with no check of room per unit,
// and the text is made once at the end (Finish), at exactly its length.
// Growing the text as it is written would copy it again and again and
// touch about twice its memory; the blocks cost one more copy only.
class CTextWriter {
public:
    explicit CTextWriter(WideString& text) : text_(text) { NewBlock(BLOCK_UNITS); }
    CTextWriter(const CTextWriter&) = delete;
    CTextWriter& operator=(const CTextWriter&) = delete;

    // Room for `units` more units after what is written.
    WideChar* Room(size_t units) {
        if (room_ - used_ < units) MakeRoom(units);
        return block_ + used_;
    }
    // Takes the units written from Room's pointer up to end.
    void Commit(const WideChar* end) { used_ = size_t(end - block_); }
    // The units written so far, in the text and in the blocks.
    size_t Size() const { return text_.size() + filled_ + used_; }
    // Appends what the blocks hold to the text; the writer is then empty.
    void Finish() {
        if (blocks_.empty()) return;
        blocks_.back().used = used_;
        text_.reserve(Size());
        for (const Block& block : blocks_) text_.append(block.units.get(), block.used);
        blocks_.clear();
        block_ = nullptr;
        room_ = used_ = filled_ = 0;
    }

private:
    static constexpr size_t BLOCK_UNITS = 65536;

    struct Block {
        std::unique_ptr<WideChar[]> units;
        size_t used;
    };

    void MakeRoom(size_t units) {
        if (!blocks_.empty()) {
            blocks_.back().used = used_;
            filled_ += used_;
        }
        // Only a name or value longer than a block needs a larger one.
        NewBlock(std::max(units, BLOCK_UNITS));
    }
    void NewBlock(size_t room) {
        blocks_.push_back(Block{std::unique_ptr<WideChar[]>(new WideChar[room]), 0});
        block_ = blocks_.back().units.get();
        room_ = room;
        used_ = 0;
    }

    WideString& text_;
    std::vector<Block> blocks_;
    WideChar* block_ = nullptr;
    size_t room_ = 0;
    size_t used_ = 0;
    size_t filled_ = 0;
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

// "<name" and each attribute as SetAttributeValue adds it.
bool AppendPlainStartTag(const WideString& name, const CImplQorXMLObject* element,
                         CTextWriter& out) {
    if (!IsPlainName(name)) return false;
    WideChar* p = out.Room(name.size() + 1);
    *p++ = QOR_TEXT('<');
    out.Commit(Put(p, name));
    if (element == nullptr) return true;
    for (const auto& attribute : element->attributes) {
        const AttributeText key = attribute.first;
        const AttributeText value = attribute.second;
        if (!IsPlainName(key)) return false;
        const size_t valueRoom = value.size() <= ESCAPE_BOUND_LIMIT
                                     ? value.size() * ESCAPED_UNIT_MAX
                                     : EscapedMarkupLength(value.c_str());
        p = out.Room(key.size() + valueRoom + 4);
        *p++ = QOR_TEXT(' ');
        p = Put(p, key);
        *p++ = QOR_TEXT('=');
        *p++ = QOR_TEXT('"');
        p = WriteEscapedMarkup(p, value.c_str());
        *p++ = QOR_TEXT('"');
        out.Commit(p);
    }
    return true;
}

// The text AppendElement and SetAttributeValue lay out for the tree, written
// straight after what text already holds.
PlainWrite AppendPlainTree(CImplQorXMLObject& root, WideString& text) {
    struct Frame {
        CImplQorXMLObject* element;
        size_t nextChild;
    };
    CTextWriter out(text);
    std::vector<Frame> open;
    CImplQorXMLObject* element = &root;
    IQorXMLObject* foreign = nullptr;
    for (;;) {
        // Write `element` (or the host's element `foreign`), then find the
        // next one in document order, closing finished elements on the way.
        const bool plain = foreign != nullptr
                               ? AppendPlainStartTag(foreign->GetNameString(), nullptr, out)
                               : AppendPlainStartTag(element->name, element, out);
        if (!plain) return PLAIN_NOT_PLAIN;
        if (foreign == nullptr && !element->children.empty()) {
            out.Commit(Put(out.Room(3), QOR_TEXT(">\r\n")));
            open.push_back(Frame{element, 0});
        } else {
            out.Commit(Put(out.Room(4), QOR_TEXT("/>\r\n")));
        }
        if (out.Size() >= DOC_TEXT_LIMIT) return PLAIN_TOO_LONG;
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
            WideChar* p = Put(out.Room(top.element->name.size() + 5), QOR_TEXT("</"));
            p = Put(p, top.element->name);
            out.Commit(Put(p, QOR_TEXT(">\r\n")));
            open.pop_back();
        }
        if (element == nullptr && foreign == nullptr) break;
    }
    if (out.Size() >= DOC_TEXT_LIMIT) return PLAIN_TOO_LONG;
    out.Finish();
    return PLAIN_WRITTEN;
}

// Builds the tree in doc through the document operations, from a document
// holding the declaration alone.
bool BuildDocument(CImplQorXMLObject& root, CXmlDoc& doc) {
    // The declaration alone holds no element, so this reports false; the
    // text stays and the cursor stands at the top level.
    doc.SetDocumentText(XML_DECLARATION);
    if (!WriteElement(root, doc)) return false;
    doc.ResetCursor();
    return true;
}

}  // namespace

namespace {

// A span and the key it is sorted by.
struct KeyedSpan {
    uint64_t key;
    uint32_t index;
};

// What a load reuses from one element to the next.
struct LoadScratch {
    std::vector<AttributeSpan> spans;
    std::vector<KeyedSpan> order;
    std::vector<std::pair<AttributeMap::Text, AttributeMap::Text>> entries;
    std::vector<WideString> decoded;  // the values that hold a "&"
};

// ReadElementData in two steps, with the lists a whole load reuses; the
// first needs no element yet, so that a load can make each element at the
// size its attributes need. The spans give for each GetAttributeNameAt(i)
// the text GetAttributeValue decodes for that name, read in one pass over
// the tag instead of two scans per attribute. Setting the names one after
// the other leaves each name once, in name order, with the value of its
// first match, which all its spans carry: the spans sorted by name give the
// same entries directly. A value without a "&" is what UnescapeMarkup gives
// for it, and is taken as it stands.
void ReadSortedEntries(CXmlDoc& doc, LoadScratch& scratch) {
    const WideChar* text = doc.docText.c_str();
    // The loader visits the elements in the order of the index, which is
    // the order of the text, long after the parse passed them: the start
    // tag a few elements ahead is asked for now, so that it is in the cache
    // by the time it is read. A hint only; it changes no result.
#if defined(__GNUC__) || defined(__clang__)
    constexpr int32_t PREFETCH_AHEAD = 8;
    if (doc.currentIndex + PREFETCH_AHEAD < doc.usedEntries) {
        __builtin_prefetch(text + doc.EntryAt(doc.currentIndex + PREFETCH_AHEAD).textStart);
    }
#endif
    std::vector<AttributeSpan>& spans = scratch.spans;
    scratch.entries.clear();
    ReadAttributeSpans(doc, doc.currentIndex, spans);
    if (spans.empty()) return;
    auto nameOf = [text](const AttributeSpan& span) {
        return AttributeMap::Text(text + span.nameStart, size_t(span.nameLength));
    };
    // Sorted by a key of their first four units (a missing unit as 0, which
    // no name holds, so a shorter name comes first) and, where keys are
    // equal, by the whole names: the strings' own order, with few string
    // comparisons.
    std::vector<KeyedSpan>& order = scratch.order;
    order.clear();
    order.resize(spans.size());
    for (uint32_t i = 0; i < uint32_t(spans.size()); ++i) {
        const AttributeSpan& span = spans[i];
        const WideChar* name = text + span.nameStart;
        const int32_t n = span.nameLength < 4 ? span.nameLength : 4;
        uint64_t key = 0;
        for (int32_t k = 0; k < n; ++k) key |= uint64_t(name[k]) << (48 - 16 * k);
        order[i].key = key;
        order[i].index = i;
    }
    auto before = [&](const KeyedSpan& a, const KeyedSpan& b) {
        if (a.key != b.key) return a.key < b.key;
        return nameOf(spans[a.index]) < nameOf(spans[b.index]);
    };
    auto same = [&](const KeyedSpan& a, const KeyedSpan& b) {
        return a.key == b.key && nameOf(spans[a.index]) == nameOf(spans[b.index]);
    };
    std::sort(order.begin(), order.end(), before);
    // Room for every value to be decoded, so that no string the views point
    // into moves while the list grows.
    scratch.decoded.clear();
    scratch.decoded.reserve(spans.size());
    auto& entries = scratch.entries;
    entries.resize(spans.size());
    size_t count = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && same(order[i], order[i - 1])) continue;
        const AttributeSpan& span = spans[order[i].index];
        const WideChar* value = text + span.valueStart;
        const WideChar* valueEnd = value + span.valueLength;
        auto& entry = entries[count++];
        entry.first = nameOf(span);
        if (std::find(value, valueEnd, QOR_TEXT('&')) != valueEnd) {
            scratch.decoded.push_back(UnescapeMarkup(value, span.valueLength));
            entry.second = scratch.decoded.back();
        } else {
            entry.second = AttributeMap::Text(value, size_t(span.valueLength));
        }
    }
    entries.resize(count);
}

// The element gets the cursor's element name and scratch.entries; `room`
// is the space CreateWithRoom made for them, or null.
void FillElement(CImplQorXMLObject& element, CXmlDoc& doc, const LoadScratch& scratch, void* room) {
    const WideChar* text = doc.docText.c_str();
    // GetElementName's text, taken straight from the document.
    if (doc.currentIndex == 0) {
        element.name.clear();
    } else {
        const CXmlDoc::NameSpan name = doc.ElementNameSpan(doc.currentIndex);
        element.name.assign(text + name.start, size_t(name.length));
    }
    // The children to come, counted along the index's links, which are
    // what FindChildElement and FindNextElement follow: the list is made
    // once, at its final size.
    if (doc.currentIndex != 0) {
        size_t children = 0;
        for (int32_t c = doc.EntryAt(doc.currentIndex).firstChild; c != 0; c = doc.EntryAt(c).nextSibling) {
            ++children;
        }
        if (children > element.children.capacity() - element.children.size()) {
            element.children.reserve(element.children.size() + children);
        }
    }
    const auto& entries = scratch.entries;
    if (entries.empty()) return;
    if (!element.attributes.empty()) {
        for (const auto& entry : entries) element.attributes.Set(entry.first, entry.second);
    } else if (room != nullptr) {
        element.attributes.AssignSortedInPlace(room, entries.data(), entries.size());
    } else {
        element.attributes.AssignSorted(entries.data(), entries.size());
    }
}

void ReadElementSpans(CImplQorXMLObject& element, CXmlDoc& doc, LoadScratch& scratch) {
    ReadSortedEntries(doc, scratch);
    FillElement(element, doc, scratch, nullptr);
}

}  // namespace

int32_t ReadElementData(CImplQorXMLObject& element, CXmlDoc& doc) {
    LoadScratch scratch;
    ReadElementSpans(element, doc, scratch);
    return 1;
}

int32_t LoadElement(CImplQorXMLObject& element, CXmlDoc& doc) {
    LoadScratch scratch;
    ReadElementSpans(element, doc, scratch);
    doc.ResetChildCursor();
    if (!doc.FindChildElement(nullptr)) return 1;
    doc.EnterElement();
    // The elements below `element` that are still being filled, outermost
    // first; each holds its creation reference until its parent takes it.
    std::vector<CImplQorXMLObject*> filling;
    try {
        for (;;) {
            // The cursor stands on the next element to load, made in one
            // allocation with its attributes.
            ReadSortedEntries(doc, scratch);
            const size_t bytes = AttributeMap::BlockBytes(scratch.entries.data(), scratch.entries.size());
            void* room = nullptr;
            auto* child = CImplQorXMLObject::CreateWithRoom(bytes, &room);
            try {
                filling.push_back(child);
            } catch (...) {
                child->Release();
                throw;
            }
            // No room when the attributes go into a tree.
            FillElement(*child, doc, scratch, bytes > 0 ? room : nullptr);
            doc.ResetChildCursor();
            if (doc.FindChildElement(nullptr)) {
                doc.EnterElement();
                continue;
            }
            // child is complete: hand it to its parent, and so on up for
            // every element whose last child this was.
            for (;;) {
                CImplQorXMLObject* done = filling.back();
                CImplQorXMLObject* parent =
                    filling.size() > 1 ? filling[filling.size() - 2] : &element;
                if (parent->AddChild(done) == nullptr) throw std::bad_alloc();
                filling.pop_back();
                done->Release();
                if (doc.FindNextElement(nullptr)) break;
                doc.LeaveElement();
                if (filling.empty()) return 1;
            }
        }
    } catch (...) {
        while (!filling.empty()) {
            filling.back()->Release();
            filling.pop_back();
        }
        throw;
    }
}

int32_t LoadDocumentRoot(CImplQorXMLObject& target, CXmlDoc& doc) {
    auto* loaded = new CImplQorXMLObject();
    try {
        LoadElement(*loaded, doc);
    } catch (...) {
        loaded->Release();
        throw;
    }
    target.Clear();
    target.name.swap(loaded->name);
    target.attributes.swap(loaded->attributes);
    target.children.swap(loaded->children);
    loaded->Release();
    return 1;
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
    switch (AppendPlainTree(root, text)) {
        case PLAIN_WRITTEN:
            return true;
        case PLAIN_TOO_LONG:
            return false;
        case PLAIN_NOT_PLAIN:
            break;
    }
    text.clear();
    text.shrink_to_fit();
    CXmlDoc doc;
    if (!BuildDocument(root, doc)) return false;
    text.swap(doc.docText);
    return true;
}

int32_t CImplQorXMLObject::LoadXml(const QorChar* text) {
    try {
        CXmlDoc doc;
        if (!doc.SetDocumentText(text)) return 0;
        doc.ResetCursor();
        if (!doc.FindNextElement(nullptr)) return 0;
        return LoadDocumentRoot(*this, doc);
    } catch (const std::exception&) {
        return 0;
    }
}

QorString CImplQorXMLObject::GetXmlString() {
    try {
        WideString text;
        if (!SerialiseTree(*this, text)) return QorString();
        return text;
    } catch (const std::exception&) {
        return QorString();
    }
}

QorChar* CImplQorXMLObject::GetXml() {
    try {
        // A serialised tree is never empty: empty means it failed.
        QorString text = GetXmlString();
        return text.empty() ? nullptr : MakeReturnedString(text);
    } catch (const std::exception&) {
        return nullptr;
    }
}

int32_t CImplQorXMLObject::IsEqual(IQorXMLObject* other) {
    if (other == nullptr) return 0;
    if (other == this) return 1;
    try {
        QorString a = other->GetXmlString();
        QorString b = GetXmlString();
        // Two failed serialisations are not two equal trees.
        if (a.empty() || b.empty()) return 0;
        return a == b ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace qor
