// SPDX-License-Identifier: MIT
// The tolerant loader: the walk over a parsed document's index.
//
// The loader walks the document with the cursor and keeps the chain of
// elements being filled on an explicit stack, so that it produces exactly
// what one call per level would, in the same order, at any depth.
#include "element/tree_xml.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "element/guarded_call.h"
#include "element/strict_loader.h"
#include "engine/escape.h"

namespace qor {

namespace {

// ReadElementData in two steps, with the lists a whole load reuses; the
// first needs no element yet, so that a load can make each element at the
// size its attributes need. The spans give for each GetAttributeNameAt(i)
// the text GetAttributeValue decodes for that name, read in one pass over
// the tag instead of two scans per attribute.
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
    ReadAttributeSpans(doc, doc.currentIndex, scratch.spans);
    SortAttributeSpans(text, scratch);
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

void SortAttributeSpans(const WideChar* text, LoadScratch& scratch) {
    using KeyedSpan = LoadScratch::KeyedSpan;
    const std::vector<AttributeSpan>& spans = scratch.spans;
    scratch.entries.clear();
    if (spans.empty()) return;
    auto nameOf = [text](const AttributeSpan& span) {
        return AttributeMap::Text(text + span.nameStart, size_t(span.nameLength));
    };
    // Setting the names one after the other leaves each name once, in name
    // order, with the value of its first match, which all its spans carry:
    // the spans sorted by name give the same entries directly. They are
    // sorted by a key of their first four units (a missing unit as 0, which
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
    // into moves while the list grows. A value without a "&" is what
    // UnescapeMarkup gives for it, and is taken as it stands.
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

void ReadElementData(CImplQorXMLObject& element, CXmlDoc& doc) {
    LoadScratch scratch;
    ReadElementSpans(element, doc, scratch);
}

void LoadElement(CImplQorXMLObject& element, CXmlDoc& doc) {
    LoadScratch scratch;
    ReadElementSpans(element, doc, scratch);
    doc.ResetChildCursor();
    if (!doc.FindChildElement(nullptr)) return;
    doc.EnterElement();
    // The elements below `element` that are still being filled, outermost
    // first; each holds its creation reference until its parent takes it.
    std::vector<COwnedReference<CImplQorXMLObject>> filling;
    for (;;) {
        // The cursor stands on the next element to load, made in one
        // allocation with its attributes.
        ReadSortedEntries(doc, scratch);
        const size_t bytes = AttributeMap::BlockBytes(scratch.entries.data(), scratch.entries.size());
        void* room = nullptr;
        COwnedReference<CImplQorXMLObject> child(CImplQorXMLObject::CreateWithRoom(bytes, &room));
        // No room when the attributes go into a tree.
        FillElement(*child, doc, scratch, bytes > 0 ? room : nullptr);
        filling.push_back(std::move(child));
        doc.ResetChildCursor();
        if (doc.FindChildElement(nullptr)) {
            doc.EnterElement();
            continue;
        }
        // The element is complete: hand it to its parent, and so on up for
        // every element whose last child this was.
        for (;;) {
            CImplQorXMLObject* parent = filling.size() > 1 ? filling[filling.size() - 2].get() : &element;
            // The parent takes over the creation reference once the entry
            // is in its list (room for it was made, so this does not fail).
            parent->children.push_back(filling.back().get());
            filling.back().release();
            filling.pop_back();
            if (doc.FindNextElement(nullptr)) break;
            doc.LeaveElement();
            if (filling.empty()) return;
        }
    }
}

void MoveInLoadedRoot(CImplQorXMLObject& target, COwnedReference<CImplQorXMLObject> loaded) {
    // The blocks of the load go with its tree.
    CLoadedTree* tree = loaded->OwnedTree();
    loaded->home = 0;
    target.Clear();
    target.name.swap(loaded->name);
    target.attributes.swap(loaded->attributes);
    target.children.swap(loaded->children);
    target.TakeTree(tree);
}

void LoadDocumentRoot(CImplQorXMLObject& target, CXmlDoc& doc) {
    COwnedReference<CImplQorXMLObject> loaded(new CImplQorXMLObject());
    LoadElement(*loaded, doc);
    MoveInLoadedRoot(target, std::move(loaded));
}

int32_t LoadParsedDocument(CImplQorXMLObject& target, CXmlDoc& doc) {
    doc.ResetCursor();
    if (!doc.FindNextElement(nullptr)) return 0;
    LoadDocumentRoot(target, doc);
    return 1;
}

int32_t LoadXmlTolerant(CImplQorXMLObject& target, const WideChar* text) {
    CXmlDoc doc;
    if (!doc.SetDocumentText(text)) return 0;
    return LoadParsedDocument(target, doc);
}

int32_t LoadTextStrictFirst(CImplQorXMLObject& target, const WideChar* begin, const WideChar* end) {
    COwnedReference<CImplQorXMLObject> root;
    switch (LoadStrictText(begin, end, root)) {
    case StrictLoad::LOADED:
        MoveInLoadedRoot(target, std::move(root));
        return 1;
    case StrictLoad::FAULT:
        return 0;
    case StrictLoad::UNSURE:
        break;
    }
    return -1;
}

int32_t CImplQorXMLObject::LoadXml(const QorChar* text) {
    return GuardedCall(int32_t(0), [&]() -> int32_t {
        if (text == nullptr) return 0;
        const size_t length = StrictTextLength(text);
        // Offsets are signed 32-bit: such a text is never indexed.
        if (length > DOC_TEXT_LIMIT) return 0;
        const int32_t result = LoadTextStrictFirst(*this, text, text + length);
        return result >= 0 ? result : LoadXmlTolerant(*this, text);
    });
}

}  // namespace qor
