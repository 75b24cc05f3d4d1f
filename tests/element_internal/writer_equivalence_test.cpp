// SPDX-License-Identifier: MIT
// The tree writer lays out exactly the text that the document operations
// give (AppendElement for each element, SetAttributeValue for each
// attribute, depth first), for any names: with spaces, brackets, quotes,
// mark-up, zero units or none at all. These tests hold the one-pass writer
// to those operations on odd, generated and deep trees.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/qor_text.h"
#include "element/element_object.h"
#include "element/strict_loader.h"
#include "element/tree_writer.h"
#include "engine/xml_doc.h"

namespace qor {
namespace {

// An element of ours, released at the end of the scope with its subtree.
struct Owned {
    CImplQorXMLObject* p = new CImplQorXMLObject();
    ~Owned() { p->Release(); }
};

// The text of the document operations, from a document holding the
// declaration alone.
WideString TextByOperations(CImplQorXMLObject& root) {
    CXmlDoc doc;
    doc.SetDocumentText(XML_DECLARATION);
    EXPECT_TRUE(WriteElement(root, doc));
    return doc.docText;
}

WideString TextByWriter(CImplQorXMLObject& root) {
    WideString text;
    EXPECT_TRUE(SerialiseTree(root, text));
    return text;
}

std::string Printable(const WideString& text) {
    std::string out;
    for (WideChar c : text) {
        if (c == 0) {
            out += "\\0";
        } else if (c < 128) {
            out += char(c);
        } else {
            out += "\\u" + std::to_string(unsigned(c));
        }
    }
    return out;
}

CImplQorXMLObject* AddElement(CImplQorXMLObject& parent, const WideString& name) {
    auto* child = new CImplQorXMLObject();
    child->name = name;
    parent.AddChild(child);
    child->Release();
    return child;
}

void ExpectSameText(CImplQorXMLObject& root) {
    const WideString expected = TextByOperations(root);
    const WideString written = TextByWriter(root);
    EXPECT_EQ(Printable(written), Printable(expected));
}

TEST(WriterEquivalence, WritesOddNamesAsTheDocumentOperationsDo) {
    struct Row {
        WideString name;
        std::vector<std::pair<WideString, WideString>> attributes;
        bool withChild;
        const char* note;
    } rows[] = {
        {QT("x y"), {{QT("y"), QT("1")}}, true, "the element's second word is read as an attribute"},
        {QT("r"), {{QT("a"), QT("1")}, {QT("a[1]"), QT("2")}}, false,
         "a[1] finds the attribute a and replaces its value"},
        {QT("r"), {{QT("a b"), QT("1")}, {QT("b"), QT("2")}}, true, "a later name matches a word of an earlier one"},
        {QT(""), {{QT("k"), QT("v")}}, true, "an empty element name"},
        {QT("r"), {{QT(""), QT("v")}, {QT("k"), QT("w")}}, false, "an empty attribute name"},
        {QT("a\"b"), {{QT("k"), QT("v")}}, true, "a quote inside the element name"},
        {QT("a \"b"), {{QT("k"), QT("v")}, {QT("b"), QT("w")}}, true,
         "a quote that opens a string running past the tag"},
        {QT("a b="), {{QT("b"), QT("v")}, {QT("c"), QT("w")}}, true, "a name ending in '='"},
        {QT("a/"), {{QT("k"), QT("v")}}, true, "a slash before the tag's close"},
        {QT("a>"), {{QT("k"), QT("v")}}, true, "a '>' inside the name"},
        {QT("a ?"), {{QT("k"), QT("v")}}, true, "a question mark"},
        {QT("a;b"), {{QT("k;"), QT("v")}}, true, "semicolons"},
        {QT("<a"), {{QT("<"), QT("v")}}, true, "a '<' in the names"},
        {QT(" a"), {{QT("k"), QT("v")}}, true, "whitespace before the name"},
        {WideString(QT("ab")) + WideChar(0) + QT("cd"),
         {{WideString(QT("k")) + WideChar(0) + QT("z"), WideString(QT("v")) + WideChar(0) + QT("w")}},
         true, "zero units end names and values"},
        {QT("a=>"), {{QT("b"), QT("v")}}, true, "'=' then '>'"},
        {QT("a b"), {{QT("b"), QT("<\"&'>")}, {QT("b[2]"), QT("x")}}, true, "an escaped value given twice"},
        {QT("e"), {{QT("a b=c"), QT("1")}, {QT("b"), QT("2")}, {QT("c"), QT("3")}}, false,
         "names holding '='"},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.note);
        Owned root;
        root.p->name = row.name;
        for (const auto& attribute : row.attributes) {
            root.p->attributes.Set(attribute.first, attribute.second);
        }
        if (row.withChild) {
            CImplQorXMLObject* child = AddElement(*root.p, row.name);
            for (const auto& attribute : row.attributes) {
                child->attributes.Set(attribute.first, attribute.second);
            }
            AddElement(*child, QT("leaf"));
            AddElement(*root.p, QT("after"));
        }
        ExpectSameText(*root.p);
    }
}

// Names and values of a few units from an alphabet of the characters that
// the tokenizer treats apart, so that the pieces meet in every order.
WideString RandomName(std::mt19937& random) {
    static const WideChar alphabet[] = {
        u'a', u'b', u'a', u'b', u'x', u' ', u'\t', u'\r', u'\n', u'[', u']', u';', u'<', u'>',
        u'/', u'=', u'"', u'\'', u'?', u'!', u'\\', u'&', 0, u'\u00E9', u'\u4E2D',
    };
    WideString name;
    const int length = int(random() % 6);
    for (int k = 0; k < length; ++k) name += alphabet[random() % (sizeof alphabet / sizeof alphabet[0])];
    return name;
}

WideString RandomValue(std::mt19937& random) {
    static const WideChar alphabet[] = {u'v', u'1', u' ', u'<', u'>', u'&', u'"', u'\'', 0, u'='};
    WideString value;
    const int length = int(random() % 4);
    for (int k = 0; k < length; ++k) value += alphabet[random() % (sizeof alphabet / sizeof alphabet[0])];
    return value;
}

// Half the names plain, so that plain and odd elements meet as neighbours,
// parents and children.
WideString SomeName(std::mt19937& random) {
    static const WideChar* const plain[] = {QT("a"), QT("b"), QT("item"), QT("a1"), QT("x:y")};
    if (random() % 2 == 0) return plain[random() % 5];
    return RandomName(random);
}

void FillRandom(std::mt19937& random, CImplQorXMLObject& element, int& budget, int depth) {
    const int attributes = int(random() % 5);
    for (int k = 0; k < attributes; ++k) {
        element.attributes.Set(SomeName(random), RandomValue(random));
    }
    const int children = depth > 6 ? 0 : int(random() % 4);
    for (int k = 0; k < children && budget > 0; ++k) {
        --budget;
        CImplQorXMLObject* child = AddElement(element, SomeName(random));
        FillRandom(random, *child, budget, depth + 1);
    }
}

TEST(WriterEquivalence, WritesGeneratedTreesWithHostileNamesAsTheDocumentOperationsDo) {
    std::mt19937 random(1409);
    for (int round = 0; round < 4000; ++round) {
        Owned root;
        root.p->name = SomeName(random);
        int budget = 1 + int(random() % 30);
        FillRandom(random, *root.p, budget, 0);
        const WideString expected = TextByOperations(*root.p);
        const WideString written = TextByWriter(*root.p);
        ASSERT_EQ(Printable(written), Printable(expected)) << "round " << round;
    }
}

TEST(WriterEquivalence, WritesNamesAndValuesOfEachLengthWithAnOddUnitAnywhere) {
    // Names and values are moved in blocks of units that may overlap, and
    // one odd unit in a block sends the whole text the slow way: each odd
    // unit at each place of each length up to past two blocks, as element
    // names, attribute names and values.
    const WideChar odd[] = {u'#', u'-', u' ', u'[', u'\\', u'&', u'"', u'>', 0, u'\u4E2D', u'\uFFFF'};
    for (size_t length = 1; length <= 20; ++length) {
        for (size_t at = 0; at < length; ++at) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", odd unit at " << at);
            Owned root;
            root.p->name = QT("r");
            for (WideChar c : odd) {
                WideString text(length, u'q');
                text[at] = c;
                AddElement(*root.p, text)->attributes.Set(QT("k"), QT("v"));
                AddElement(*root.p, QT("e"))->attributes.Set(text, QT("v"));
                AddElement(*root.p, QT("f"))->attributes.Set(WideString(length, u'k'), text);
            }
            ExpectSameText(*root.p);
        }
    }
}

TEST(WriterRoom, ALoadCountsTheTextAsAWalkOverItsTreeDoes) {
    // The writer makes room for an unchanged loaded tree's text by the
    // load's count alone; a count that strays makes the room too small (a
    // copy of the whole text) or wastes memory.
    const char* const documents[] = {
        "<r><a/></r>",
        "<r x='1' y=\"2\"><a k='v'><b/><c d='&amp;&lt;&#x4E2D;'/></a>\n <a/></r>",
        "<r a='1' b='2' a='3'><e b='x' b='y' c=''/></r>",
        "<?xml version='1.0'?><!-- c --><r><p>text<q z='\xC3\xA9\xE4\xB8\xAD'>more</q></p></r>",
        "<\xC3\xA9l\xC3\xA9ment \xC3\xA9='\xE6\x97\xA5\xE6\x9C\xAC'><x/><y/></\xC3\xA9l\xC3\xA9ment>",
        "<r><a><a><a><a a='1'/></a></a></a></r>",
    };
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        const std::string bytes = document;
        const auto* begin = reinterpret_cast<const unsigned char*>(bytes.c_str());
        COwnedReference<CImplQorXMLObject> fromBytes;
        ASSERT_EQ(LoadStrictUtf8(begin, begin + bytes.size(), fromBytes), StrictLoad::LOADED);
        ASSERT_NE(fromBytes->OwnedTree(), nullptr);
        EXPECT_EQ(fromBytes->OwnedTree()->textUnits, WalkTextUnits(*fromBytes));

        WideString text;
        for (size_t i = 0; i < bytes.size();) {
            // Each document's characters lie in the BMP.
            const unsigned char lead = begin[i];
            const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
            unsigned code = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
            for (size_t k = 1; k < length; ++k) code = code << 6 | (begin[i + k] & 0x3F);
            text += WideChar(code);
            i += length;
        }
        COwnedReference<CImplQorXMLObject> fromText;
        ASSERT_EQ(LoadStrictText(text.c_str(), text.c_str() + text.size(), fromText), StrictLoad::LOADED);
        EXPECT_EQ(fromText->OwnedTree()->textUnits, WalkTextUnits(*fromText));
        EXPECT_EQ(fromText->OwnedTree()->textUnits, fromBytes->OwnedTree()->textUnits);
    }
}

TEST(WriterEquivalence, TakesBackAPlainStartAcrossBlocksWhenALaterNameIsOdd) {
    // Plain text well past the writer's first blocks, then an element whose
    // long values fill more than a block before its last name turns out
    // not to be plain.
    Owned root;
    root.p->name = QorString(QT("r"));  // whole: GCC 12 -Wrestrict on a one-unit literal
    for (int k = 0; k < 3000; ++k) {
        AddElement(*root.p, QT("item"))->attributes.Set(QT("k"), WideString(40, u'v'));
    }
    CImplQorXMLObject* wide = AddElement(*root.p, QT("wide"));
    for (WideChar c = u'a'; c <= u'h'; ++c) {
        wide->attributes.Set(WideString(1, c), WideString(12000, c));
    }
    wide->attributes.Set(QT("z y"), QT("&"));
    AddElement(*wide, QT("inner"));
    AddElement(*root.p, QT("after"));
    ExpectSameText(*root.p);
}

TEST(WriterEquivalence, WritesPastTheLengthExpectedWhenValuesNeedEscaping) {
    // Every value grows fivefold when escaped, far past the room made for
    // the text, and odd names stand on both sides of where it runs out.
    Owned root;
    root.p->name = QT("r");
    for (int k = 0; k < 2000; ++k) {
        CImplQorXMLObject* child = AddElement(*root.p, k % 97 == 0 ? QT("x y") : QT("item"));
        child->attributes.Set(QT("v"), WideString(30, u'&'));
        if (k % 89 == 0) child->attributes.Set(QT("a[1]"), QT("<"));
    }
    ExpectSameText(*root.p);
}

TEST(WriterEquivalence, WritesADeepChainOfOddNamesAsTheDocumentOperationsDo) {
    // Deep enough that each tag's scan could run far past it, into the end
    // tags of all its ancestors, and shallow enough for the operations.
    const WideString names[] = {QT("a[1]"), QT("x y"), QT("a \"q"), QT("b=>"), QT(""), QT("p")};
    Owned root;
    root.p->name = QT("x y");
    CImplQorXMLObject* element = root.p;
    for (int level = 0; level < 1500; ++level) {
        element = AddElement(*element, names[level % 6]);
        element->attributes.Set(QT("q"), QT("1"));
        if (level % 5 == 0) element->attributes.Set(QT("y"), QT("&"));
    }
    ExpectSameText(*root.p);
}

}  // namespace
}  // namespace qor
