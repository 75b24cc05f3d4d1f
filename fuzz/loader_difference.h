// SPDX-License-Identifier: MIT
// The strict loader held to the tolerant one: both load the same text (or
// the same UTF-8 bytes), and their verdicts and trees must be the same. Used
// by the differential fuzz target and by the tests over every corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "element/code_page_reading.h"
#include "element/element_object.h"
#include "element/owned_reference.h"
#include "element/strict_loader.h"
#include "element/tree_writer.h"
#include "element/tree_xml.h"
#include "encoding/text_file.h"
#include "engine/xml_doc.h"
#include "platform/codepages/code_page_conversion.h"
#include "platform/codepages/code_page_table.h"
#include "runtime/wide_string.h"

namespace qor::fuzz {

using ElementRef = COwnedReference<CImplQorXMLObject>;

inline std::string Narrow(const WideString& text) {
    std::string narrow;
    for (WideChar c : text) {
        if (c >= 0x20 && c < 0x7F) {
            narrow += char(c);
        } else {
            narrow += "\\u" + std::to_string(unsigned(c));
        }
    }
    return narrow;
}

// Empty when the two trees have the same names, attributes and children,
// everywhere; else where they first differ.
inline std::string TreeDifference(const CImplQorXMLObject& a, const CImplQorXMLObject& b) {
    std::vector<std::pair<const CImplQorXMLObject*, const CImplQorXMLObject*>> pending{{&a, &b}};
    while (!pending.empty()) {
        const auto [x, y] = pending.back();
        pending.pop_back();
        const WideString nx(x->name), ny(y->name);
        if (nx != ny) return "names " + Narrow(nx) + " and " + Narrow(ny);
        auto ix = x->attributes.begin();
        auto iy = y->attributes.begin();
        for (; ix != x->attributes.end() && iy != y->attributes.end(); ++ix, ++iy) {
            const WideString kx((*ix).first), ky((*iy).first), vx((*ix).second), vy((*iy).second);
            if (kx != ky || vx != vy) {
                return "attributes of " + Narrow(nx) + ": " + Narrow(kx) + "=" + Narrow(vx) +
                       " and " + Narrow(ky) + "=" + Narrow(vy);
            }
        }
        if ((ix == x->attributes.end()) != (iy == y->attributes.end())) {
            return "attribute counts of " + Narrow(nx);
        }
        if (x->children.size() != y->children.size()) {
            return "child counts of " + Narrow(nx) + ": " + std::to_string(x->children.size()) +
                   " and " + std::to_string(y->children.size());
        }
        for (size_t i = x->children.size(); i-- > 0;) {
            pending.push_back({static_cast<const CImplQorXMLObject*>(x->children[i]),
                               static_cast<const CImplQorXMLObject*>(y->children[i])});
        }
    }
    return std::string();
}

// The writer makes room for the text of a loaded tree that nobody changed
// by the load's count: empty when that is what a walk over the tree counts.
inline std::string CountDifference(const CImplQorXMLObject& loaded) {
    const CLoadedTree* tree = loaded.OwnedTree();
    if (tree == nullptr || tree->changed.load()) return std::string();
    const size_t walked = WalkTextUnits(loaded);
    if (tree->textUnits == walked) return std::string();
    return "text counts: load " + std::to_string(tree->textUnits) + ", walk " + std::to_string(walked);
}

inline std::string ResultDifference(int32_t tolerant, int32_t strict, const ElementRef& a,
                                    const ElementRef& b) {
    if (tolerant != strict) {
        return "verdicts: tolerant " + std::to_string(tolerant) + ", strict " + std::to_string(strict);
    }
    if (tolerant != 1) return std::string();
    const std::string trees = TreeDifference(*a, *b);
    return trees.empty() ? CountDifference(*b) : trees;
}

// LoadXml's text: up to its first zero unit.
inline std::string TextLoaderDifference(const WideString& text) {
    const WideChar* begin = text.c_str();
    const WideChar* end = begin + std::char_traits<WideChar>::length(begin);
    ElementRef tolerant(new CImplQorXMLObject());
    ElementRef strict(new CImplQorXMLObject());
    const int32_t expected = LoadXmlTolerant(*tolerant, begin);
    int32_t got = LoadTextStrictFirst(*strict, begin, end);
    if (got < 0) got = LoadXmlTolerant(*strict, begin);
    return ResultDifference(expected, got, tolerant, strict);
}

// What the system decodes the bytes of codePage to.
inline WideString DecodedBytes(uint32_t codePage, const std::string& bytes) {
    WideString text;
    if (!bytes.empty()) {
        const int units =
            platform::MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
        text.resize(size_t(units));
        if (units > 0) {
            platform::MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), &text[0], units);
        }
    }
    return text;
}

// Bytes of codePage without zero bytes (a file's, once its zeros are
// removed), against the tolerant load of what the system decodes them to.
// outcome, when given, says how the strict pass settled them.
inline std::string BytesLoaderDifference(uint32_t codePage, const std::string& bytes,
                                         StrictLoad* outcome = nullptr) {
    const WideString text = DecodedBytes(codePage, bytes);
    ElementRef tolerant(new CImplQorXMLObject());
    ElementRef strict(new CImplQorXMLObject());
    const int32_t expected = LoadXmlTolerant(*tolerant, text.c_str());
    ElementRef root;
    // In a block of exactly their size and the zero after them, as the file
    // reader holds them, so that a read past them is caught (a string's
    // spare room would hide it).
    const std::unique_ptr<unsigned char[]> held(new unsigned char[bytes.size() + 1]);
    std::memcpy(held.get(), bytes.data(), bytes.size());
    held[bytes.size()] = 0;
    const unsigned char* const begin = held.get();
    const unsigned char* const end = begin + bytes.size();
    int32_t got = 0;
    const StrictLoad settled = codePage == platform::CP_UTF8 ? LoadStrictUtf8(begin, end, root)
                                                             : LoadStrictCodePage(codePage, begin, end, root);
    if (outcome != nullptr) *outcome = settled;
    if (codePage == platform::CP_UTF8) {
        // Both copies of the pass, whichever the text would choose, make the
        // same of them.
        for (const bool shuffle : {false, true}) {
            ElementRef other;
            const StrictLoad copy = LoadStrictUtf8By(shuffle, begin, end, other);
            const std::string which = shuffle ? "UTF-8 pass for SSSE3: " : "UTF-8 pass: ";
            if (copy != settled) return which + std::to_string(int(copy)) + " against " + std::to_string(int(settled));
            if (copy == StrictLoad::LOADED) {
                const std::string trees = TreeDifference(*root, *other);
                if (!trees.empty()) return which + trees;
            }
        }
    }
    switch (settled) {
    case StrictLoad::LOADED:
        MoveInLoadedRoot(*strict, std::move(root));
        got = 1;
        break;
    case StrictLoad::FAULT:
        got = 0;
        break;
    case StrictLoad::UNSURE: {
        // As LoadFile reads it: up to the first zero unit, which a byte of
        // some code pages decodes to.
        const WideChar* const units = text.c_str();
        got = LoadTextStrictFirst(*strict, units, units + std::char_traits<WideChar>::length(units));
        if (got < 0) got = LoadXmlTolerant(*strict, units);
        break;
    }
    }
    return ResultDifference(expected, got, tolerant, strict);
}

// Every code page whose table the strict pass reads as bytes, ascending:
// found by asking, so that a table added or refused later is held to the
// tolerant load as it is. Empty where the system converts code pages.
inline const std::vector<uint32_t>& ByteReadCodePages() {
    static const std::vector<uint32_t> pages = [] {
        std::vector<uint32_t> found;
        for (uint32_t page = 1; page <= 0xFFFF; ++page) {
            // The system code pages' numbers (1 to 3) lead to other pages' tables.
            const platform::CodePageTable* table = platform::ConversionTable(page);
            if (table != nullptr && table->codePage == page && CCodePageReading::Shared(*table) != nullptr) {
                found.push_back(page);
            }
        }
        return found;
    }();
    return pages;
}

inline std::string Utf8LoaderDifference(const std::string& bytes) {
    return BytesLoaderDifference(platform::CP_UTF8, bytes);
}

// LoadFile against the tolerant load of the text the file reader gives.
inline std::string FileLoaderDifference(const WideChar* path) {
    ElementRef tolerant(new CImplQorXMLObject());
    ElementRef strict(new CImplQorXMLObject());
    int32_t expected = 0;
    {
        CXmlDoc doc;
        if (ReadDocumentFile(path, doc.docText, &doc.resultLog, &doc.docFlags) && doc.ParseDocument()) {
            expected = LoadParsedDocument(*tolerant, doc);
        }
    }
    const int32_t got = strict->LoadFile(path);
    return ResultDifference(expected, got, tolerant, strict);
}

}  // namespace qor::fuzz
