// SPDX-License-Identifier: MIT
// The element loader fills elements exactly as the reading operations it
// stands for would: for each GetAttributeNameAt(i), the attribute of that
// name set to GetAttributeValue(currentIndex, name), in a map ordered by
// name. The loader reads a tag in one pass; these tests hold it to the
// per-attribute reads on odd, generated and very wide start tags.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/element_holder.h"
#include "common/qor_text.h"
#include "element/element_object.h"
#include "element/tree_xml.h"
#include "engine/xml_doc.h"

namespace qor {
namespace {

struct ElementData {
    WideString name;
    std::vector<std::pair<WideString, WideString>> attributes;  // in name order
    bool operator==(const ElementData& other) const {
        return name == other.name && attributes == other.attributes;
    }
};

// What the per-attribute reads give for the cursor's element.
ElementData ReadByOperations(CXmlDoc& doc) {
    ElementData data;
    data.name = doc.GetElementName();
    std::map<WideString, WideString> attributes;
    for (int32_t i = 0;; ++i) {
        const WideString name = doc.GetAttributeNameAt(i);
        if (name.empty()) break;
        attributes[name] = doc.GetAttributeValue(doc.currentIndex, name.c_str());
    }
    data.attributes.assign(attributes.begin(), attributes.end());
    return data;
}

ElementData DataOf(const CImplQorXMLObject& element) {
    ElementData data;
    data.name = element.name;
    for (const auto& attribute : element.attributes) {
        data.attributes.emplace_back(attribute.first, attribute.second);
    }
    return data;
}

// An element of ours, released at the end of the scope.
struct Owned : CElementHolder<CImplQorXMLObject> {
    Owned() : CElementHolder(new CImplQorXMLObject()) {}
};

// docText holds one start tag at 0, placed as element 1 by hand so that it
// need not parse.
void PlaceTag(CXmlDoc& doc, const WideString& text) {
    doc.docText = text;
    doc.usedEntries = 2;
    doc.EntryAt(1) = ElementEntry{0, int32_t(text.size()), 1, 0, 0, 0, 0, 0, 0, 0};
    doc.SetCursor(0, 1, 0);
}

std::string Narrow(const WideString& text) {
    return std::string(text.begin(), text.end());  // the units, cut to 8 bits
}

WideString Decimal(unsigned n) {
    WideString text;
    for (char c : std::to_string(n)) text += WideChar(c);
    return text;
}

// A start tag of random pieces: names that match one another under the
// request rule, every form of value, references, quoted strings without
// "=" and, unless `insideDocument`, the tokens that end the scan and
// unterminated ends, which seldom leave a document that parses.
WideString RandomTag(std::mt19937& random, bool insideDocument) {
    static const WideChar* const pieces[] = {
        QT("a"), QT("b"), QT("ab"), QT("B"), QT("a[1]"), QT("a]"), QT("[x"), QT("a["), QT("\u00E9"),
        QT("x:y"), QT(" "), QT("\t"), QT("\r\n"), QT(" "), QT(" "), QT("="), QT(" = "), QT("=\"v\""),
        QT("='w w'"), QT("=\"a>b\""), QT("=\"&amp;&lt;&#65;&#x10000;\""), QT("=&bogus;"), QT("=x/y"),
        QT("=a=b"), QT("\"q\""), QT("'r'"),
        // Not inside documents:
        QT("=>"), QT("\"open"), QT(">"), QT("/"), QT("?"), QT("/>"), QT("text"), QT("</t>"),
    };
    const size_t total = sizeof(pieces) / sizeof(pieces[0]);
    const size_t usable = insideDocument ? total - 8 : total;
    WideString text = QT("<t");
    const int count = int(random() % 20);
    for (int k = 0; k < count; ++k) {
        if (random() % 3 != 0) text += QT(" ");
        text += pieces[random() % usable];
    }
    return text;
}

TEST(LoaderEquivalence, ReadsEachStartTagAsThePerAttributeReadsDo) {
    struct Row {
        const WideChar* text;
        const char* note;
    } rows[] = {
        {QT("<a x=\"1\" x=\"2\" x>"), "a name given three times keeps its first value"},
        {QT("<a c[1]=9 c=1 c]=5 c>"), "names whose request matches an earlier, shorter name"},
        {QT("<a b \"q\" c=2/>"), "a quoted string after a name"},
        {QT("<a b=x/y c='&lt;&amp;' d=\"&#65;&#x1F600;\" e=&nope;>"), "values, decoded"},
        {QT("<a b=> c=1>after</a>"), "b=> and the scan past the tag"},
        {QT("<a b="), "b= at the end"},
        {QT("<a b"), "unterminated"},
        {QT("<a z=1 y=2 Z=3 \u00E9=4 \u00C9=5 aa=6 a=7>"), "name order is unit order"},
        {QT("<a abcde=1 abcd=2 abcdf=3 abcd\uFF21=4 \uFF21=5 abc=6 abcde=7 abcd\u00E9x=8 abcdd=9 \u8041=10 B=11>"),
         "names alike in their first four units, and units above U+7FFF"},
        {QT("< a>"), "no attributes"},
        {QT("<"), "no name"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        CXmlDoc doc;
        PlaceTag(doc, row.text);
        const ElementData expected = ReadByOperations(doc);
        Owned element;
        ReadElementData(*element, doc);
        EXPECT_TRUE(DataOf(*element) == expected);
    }
}

TEST(LoaderEquivalence, ReadsGeneratedStartTagsAsThePerAttributeReadsDo) {
    std::mt19937 random(1223);
    for (int round = 0; round < 3000; ++round) {
        CXmlDoc doc;
        PlaceTag(doc, RandomTag(random, false));
        SCOPED_TRACE(Narrow(doc.docText));
        const ElementData expected = ReadByOperations(doc);
        Owned element;
        ReadElementData(*element, doc);
        ASSERT_TRUE(DataOf(*element) == expected);
    }
}

TEST(LoaderEquivalence, ReadsAVeryWideStartTagAsThePerAttributeReadsDo) {
    // Far more names than a linear search handles, many repeated.
    WideString text = QT("<t");
    std::mt19937 random(5);
    for (unsigned k = 0; k < 3000; ++k) {
        text += QT(" n") + Decimal(random() % 1000);
        if (random() % 7 == 0) text += QT("[2]");
        if (random() % 4 != 0) text += QT("=\"") + Decimal(k) + QT("&amp;\"");
    }
    text += QT("/>");
    CXmlDoc doc;
    PlaceTag(doc, text);
    const ElementData expected = ReadByOperations(doc);
    Owned element;
    ReadElementData(*element, doc);
    EXPECT_TRUE(DataOf(*element) == expected);
}

// The tree LoadXml builds, element by element in document order, against
// the cursor's walk with the per-attribute reads.
TEST(LoaderEquivalence, LoadsGeneratedDocumentsAsThePerAttributeReadsDo) {
    std::mt19937 random(77);
    int loaded = 0;
    for (int round = 0; round < 400; ++round) {
        // Nested elements whose start tags are random but end in ">" or "/>".
        WideString text;
        std::vector<int> open;
        const int count = 1 + int(random() % 12);
        for (int k = 0; k < count; ++k) {
            WideString tag = RandomTag(random, true);
            const bool empty = random() % 2 == 0;
            text += tag + (empty ? QT(" />") : QT(" >"));
            if (!empty) open.push_back(k);
            while (!open.empty() && random() % 3 == 0) {
                text += QT("</t>");
                open.pop_back();
            }
        }
        while (!open.empty()) {
            text += QT("</t>");
            open.pop_back();
        }
        // Now and then a child with more names (37, some twice) than one
        // block holds.
        if (round % 16 == 0) {
            text += QT("<wide");
            for (unsigned k = 0; k < 40 + unsigned(round % 3); ++k) {
                text += QT(" w") + Decimal(k % 37) + QT("='") + Decimal(k) + QT("'");
            }
            text += QT("/>");
        }
        text = QT("<t>") + text + QT("</t>");
        SCOPED_TRACE(Narrow(text));

        CXmlDoc doc;
        if (!doc.SetDocumentText(text.c_str())) continue;
        std::vector<ElementData> expected;
        doc.ResetCursor();
        ASSERT_TRUE(doc.FindNextElement(nullptr));
        for (int depth = 0;;) {
            expected.push_back(ReadByOperations(doc));
            doc.ResetChildCursor();
            if (doc.FindChildElement(nullptr)) {
                doc.EnterElement();
                ++depth;
                continue;
            }
            while (!doc.FindNextElement(nullptr) && depth > 0) {
                doc.LeaveElement();
                --depth;
            }
            if (depth == 0) break;
        }

        Owned root;
        ASSERT_EQ(root.get()->LoadXml(text.c_str()), 1);
        ++loaded;
        std::vector<ElementData> actual;
        std::vector<const CImplQorXMLObject*> pending{root.get()};
        while (!pending.empty()) {
            const CImplQorXMLObject* element = pending.back();
            pending.pop_back();
            actual.push_back(DataOf(*element));
            for (size_t i = element->children.size(); i-- > 0;) {
                pending.push_back(static_cast<const CImplQorXMLObject*>(element->children[i]));
            }
        }
        ASSERT_EQ(actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i) {
            ASSERT_TRUE(actual[i] == expected[i]) << "element " << i;
        }
    }
    EXPECT_GT(loaded, 100) << "most generated documents parse";
}

}  // namespace
}  // namespace qor
