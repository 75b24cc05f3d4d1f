// Serialising element trees.
//
// The writer keeps one frame per open element with the index of its next
// child, so no depth of nesting reaches the thread's stack, and produces
// exactly what one call per level would, in the same order.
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
#include "element/tree_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/escape.h"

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
