// Loading element trees.
//
// The loader walks the document with the cursor and keeps the chain of
// elements being filled on an explicit stack, so no depth of nesting reaches
// the thread's stack; it produces exactly what one call per level would, in
// the same order.
#include "element/tree_xml.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <utility>
#include <vector>

#include "engine/attribute_reader.h"
#include "engine/escape.h"

namespace qor {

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

}  // namespace qor
