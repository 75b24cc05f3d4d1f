// SPDX-License-Identifier: MIT
// Adding elements and attributes in place: the text laid out, and the index
// kept exactly as a parse of the new text would give it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/qor_text.h"
#include "engine/attribute_reader.h"
#include "engine/xml_doc.h"
#include "index_check.h"

namespace {

using qor::CXmlDoc;
using qor::ElementEntry;
using qor::WideString;

std::string Narrow(const WideString& text) {
    std::string out;
    for (auto c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// Every element of `built` must lie where a fresh parse of its text puts
// one, with the same lengths, parent and depth. Entries are matched by
// textStart, since building numbers them in the order they were added.
void ExpectIndexMatchesParse(const CXmlDoc& built) {
    CXmlDoc parsed;
    parsed.SetDocumentText(built.docText.c_str());
    ASSERT_EQ(built.usedEntries, parsed.usedEntries) << Narrow(built.docText);
    EXPECT_EQ(built.EntryAt(0).textLength, static_cast<int32_t>(built.docText.size()));
    EXPECT_EQ(parsed.EntryAt(0).textLength, built.EntryAt(0).textLength);
    std::map<int32_t, int32_t> parsedAt;  // textStart -> parsed index
    for (int32_t i = 1; i < parsed.usedEntries; ++i) parsedAt[parsed.EntryAt(i).textStart] = i;
    std::map<int32_t, int32_t> toParsed{{0, 0}};
    for (int32_t i = 1; i < built.usedEntries; ++i) {
        auto found = parsedAt.find(built.EntryAt(i).textStart);
        ASSERT_NE(found, parsedAt.end()) << "entry " << i << " in " << Narrow(built.docText);
        toParsed[i] = found->second;
    }
    for (int32_t i = 1; i < built.usedEntries; ++i) {
        const ElementEntry& b = built.EntryAt(i);
        const ElementEntry& p = parsed.EntryAt(toParsed[i]);
        SCOPED_TRACE("entry " + std::to_string(i) + " in " + Narrow(built.docText));
        EXPECT_EQ(b.textLength, p.textLength);
        EXPECT_EQ(b.startTagLength, p.startTagLength);
        EXPECT_EQ(b.endTagLength, p.endTagLength);
        EXPECT_EQ(b.depth, p.depth);
        EXPECT_EQ(toParsed[b.parent], p.parent);
        EXPECT_EQ(toParsed[b.nextSibling], p.nextSibling);
        EXPECT_EQ(toParsed[b.prevSibling], p.prevSibling);
        EXPECT_EQ(toParsed[b.firstChild], p.firstChild);
    }
}

// Puts the cursor on the first top-level element.
void GoToRoot(CXmlDoc& doc) {
    doc.ResetCursor();
    ASSERT_TRUE(doc.FindNextElement(nullptr));
}

TEST(Building, LaysOutATreeOneElementPerLine) {
    CXmlDoc doc;
    ASSERT_TRUE(doc.AppendElement(QT("a"), 0));
    ASSERT_TRUE(doc.SetAttributeValue(doc.currentIndex, QT("x"), QT("1")));
    doc.EnterElement();
    ASSERT_TRUE(doc.AppendElement(QT("b"), 0));
    ASSERT_TRUE(doc.SetAttributeValue(doc.currentIndex, QT("y"), QT("2")));
    doc.LeaveElement();
    doc.EnterElement();
    ASSERT_TRUE(doc.AppendElement(QT("c"), 0));
    doc.EnterElement();
    ASSERT_TRUE(doc.AppendElement(QT("d"), 0));
    doc.LeaveElement();
    doc.LeaveElement();

    EXPECT_EQ(doc.docText,
              WideString(QT("<a x=\"1\">\r\n<b y=\"2\"/>\r\n<c>\r\n<d/>\r\n</c>\r\n</a>\r\n")));
    EXPECT_EQ(doc.docText.size(), 46u);
    ASSERT_EQ(doc.usedEntries, 5);
    constexpr uint32_t FIRST = qor::ENTRY_FIRST_CHILD;
    // A first child's previous sibling is the last child.
    qor::ExpectEntries(doc, {
        // index start length start-tag end-tag depth flags parent first next prev
        {0, 0, 46, 0, 0, 0, 0, 0, 1, 0, 0},
        {1, 0, 44, 9, 4, 0, FIRST, 0, 2, 0, 1},    // a
        {2, 11, 10, 10, 0, 1, FIRST, 1, 0, 3, 3},  // b
        {3, 23, 15, 3, 4, 1, 0, 1, 4, 0, 2},       // c
        {4, 28, 4, 4, 0, 2, FIRST, 3, 0, 0, 4},    // d
    });
    ExpectIndexMatchesParse(doc);
}

TEST(Building, LeavesTheNewElementCurrent) {
    CXmlDoc doc;
    doc.SetDocumentText(QT("<p><a/></p>"));
    GoToRoot(doc);
    doc.EnterElement();
    ASSERT_TRUE(doc.AppendElement(QT("x"), 0));
    EXPECT_EQ(doc.currentIndex, 3);
    EXPECT_EQ(doc.parentIndex, 1);
    EXPECT_EQ(doc.childIndex, 0);
    EXPECT_EQ(doc.nodeKind, qor::CURSOR_ON_ELEMENT);
    EXPECT_EQ(doc.nodeStart, 0);
    EXPECT_EQ(doc.nodeLength, 0);
}

TEST(Building, PlacesNewElementsByTheShapeOfTheParent) {
    enum Cursor { TOP_LEVEL, IN_ROOT, AFTER_FIRST_CHILD };
    struct Row {
        const qor::WideChar* text;
        Cursor cursor;
        uint32_t flags;
        const qor::WideChar* expected;
        const char* note;
    };
    const uint32_t NO_BREAK = qor::APPEND_NO_LINE_BREAK;
    const Row rows[] = {
        {QT(""), TOP_LEVEL, 0, QT("<x/>\r\n"), "empty document"},
        {QT("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), TOP_LEVEL, 0,
         QT("<?xml version=\"1.0\" encoding=\"UTF-8\"?><x/>\r\n"), "right after the declaration"},
        {QT("<read encoding=\"UTF-8\"/>"), TOP_LEVEL, NO_BREAK,
         QT("<read encoding=\"UTF-8\"/><x/>"), "record after record"},
        {QT("<p></p>"), IN_ROOT, 0, QT("<p>\r\n<x/>\r\n</p>"), "hollow parent"},
        {QT("<p/>"), IN_ROOT, 0, QT("<p>\r\n<x/>\r\n</p>"), "bare parent opened"},
        {QT("<p>"), IN_ROOT, 0, QT("<p>\r\n<x/>\r\n</p>"), "unended parent closed"},
        {QT("<p/>"), IN_ROOT, NO_BREAK, QT("<p><x/></p>"), "bare parent, no line break"},
        {QT("<p>"), IN_ROOT, NO_BREAK, QT("<p><x/></p>"), "unended parent, no line break"},
        {QT("<p></p>"), IN_ROOT, NO_BREAK, QT("<p><x/></p>"), "hollow parent, no line break"},
        {QT("<p a=\"1\"/>"), IN_ROOT, 0, QT("<p a=\"1\">\r\n<x/>\r\n</p>"),
         "end tag from the name alone"},
        {QT("<p>\r\n<a/>\r\n<b/>\r\n</p>"), AFTER_FIRST_CHILD, 0,
         QT("<p>\r\n<a/>\r\n<x/>\r\n<b/>\r\n</p>"), "after a sibling's line break"},
        {QT("<p><a/> text</p>"), AFTER_FIRST_CHILD, 0, QT("<p><a/><x/>\r\n text</p>"),
         "text after the sibling: directly after it"},
        {QT("<p><a/>  </p>"), IN_ROOT, 0, QT("<p><a/>  <x/>\r\n</p>"),
         "last child: just before the end tag"},
        {QT("<p><a/></p>"), IN_ROOT, NO_BREAK, QT("<p><a/><x/></p>"), "last child, no break"},
        {QT("<p>t</p>"), IN_ROOT, 0, QT("<p>t<x/>\r\n</p>"), "before the end tag"},
        {QT("<p><!-- c --></p>"), IN_ROOT, 0, QT("<p><!-- c --><x/>\r\n</p>"),
         "comments stay in the parent's text"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        CXmlDoc doc;
        doc.SetDocumentText(row.text);
        if (row.cursor != TOP_LEVEL) {
            GoToRoot(doc);
            if (row.cursor == AFTER_FIRST_CHILD) {
                doc.ResetChildCursor();
                ASSERT_TRUE(doc.FindChildElement(nullptr));
            }
            doc.EnterElement();
        }
        ASSERT_TRUE(doc.AppendElement(QT("x"), row.flags));
        EXPECT_EQ(doc.docText, WideString(row.expected)) << Narrow(doc.docText);
        if (row.cursor != TOP_LEVEL) {
            EXPECT_EQ(doc.EntryAt(1).flags & qor::ENTRY_UNENDED, 0u);
        }
        ExpectIndexMatchesParse(doc);
    }
}

struct AttributeRow {
    const qor::WideChar* text;
    std::vector<std::pair<const qor::WideChar*, const qor::WideChar*>> sets;
    const qor::WideChar* expected;  // null: the last set is refused
    const char* note;
};

// Every attribute name in the start tag of element `index` with the value
// it reads (an odd tag's scan can read names past the tag's end too).
std::vector<std::pair<WideString, WideString>> AttributesOf(const CXmlDoc& doc, int32_t index) {
    std::vector<qor::AttributeSpan> spans;
    qor::ReadAttributeSpans(doc, index, spans);
    const ElementEntry& e = doc.EntryAt(index);
    std::vector<std::pair<WideString, WideString>> all;
    for (const qor::AttributeSpan& span : spans) {
        if (span.nameStart >= e.textStart + e.startTagLength) break;
        WideString name = doc.docText.substr(size_t(span.nameStart), size_t(span.nameLength));
        WideString value = doc.GetAttributeValue(index, name.c_str());
        all.emplace_back(std::move(name), std::move(value));
    }
    return all;
}

// Sets name to value on element index: either the attribute reads back as
// set and every other name reads what it read, or the call refuses and the
// text is as it was. False when it refused.
bool SetAndCheck(CXmlDoc& doc, int32_t index, const qor::WideChar* name,
                 const qor::WideChar* value) {
    const WideString textBefore = doc.docText;
    const auto before = AttributesOf(doc, index);
    if (!doc.SetAttributeValue(index, name, value)) {
        EXPECT_EQ(doc.docText, textBefore) << Narrow(textBefore);
        return false;
    }
    EXPECT_EQ(doc.GetAttributeValue(index, name), WideString(value)) << Narrow(doc.docText);
    const auto after = AttributesOf(doc, index);
    auto others = [name](std::vector<std::pair<WideString, WideString>> all) {
        all.erase(std::remove_if(all.begin(), all.end(),
                                 [name](const auto& a) { return a.first == name; }),
                  all.end());
        return all;
    };
    EXPECT_EQ(others(after), others(before)) << Narrow(textBefore) << " -> " << Narrow(doc.docText);
    return true;
}

void RunAttributeRows(const std::vector<AttributeRow>& rows) {
    for (const AttributeRow& row : rows) {
        SCOPED_TRACE(row.note);
        CXmlDoc doc;
        doc.SetDocumentText(row.text);
        GoToRoot(doc);
        bool set = true;
        for (const auto& s : row.sets) set = SetAndCheck(doc, 1, s.first, s.second);
        EXPECT_EQ(set, row.expected != nullptr);
        EXPECT_EQ(doc.docText, WideString(row.expected ? row.expected : row.text))
            << Narrow(doc.docText);
        EXPECT_EQ(doc.currentIndex, 1);
        ExpectIndexMatchesParse(doc);
    }
}

TEST(Building, ReplacesOrAddsAttributesInTheStartTag) {
    RunAttributeRows({
        {QT("<e a='1' b=2 />"), {{QT("b"), QT("y")}}, QT("<e a='1' b=\"y\" />"),
         "unquoted value rewritten in quotes"},
        {QT("<e a='1' b=2 />"), {{QT("b"), QT("y")}, {QT("a"), QT("x")}, {QT("c"), QT("z")}},
         QT("<e a=\"x\" b=\"y\" c=\"z\" />"), "apostrophes become quotation marks; new at end"},
        {QT("<e />"), {{QT("c"), QT("z")}}, QT("<e c=\"z\" />"), "before the whitespace"},
        {QT("<e b=2/>"), {{QT("b"), QT("y")}}, QT("<e b=\"y\">"), "an unquoted value takes the /"},
        {QT("<e b=2/>"), {{QT("c"), QT("z")}}, QT("<e b=2/ c=\"z\">"), "after that value"},
        {QT("<e/>"), {{QT("q"), QT("a<\"b\"&'c'>")}},
         QT("<e q=\"a&lt;&quot;b&quot;&amp;&apos;c&apos;&gt;\"/>"), "the five mark-up characters"},
        {QT("<e x = \"1\"><f/></e>"), {{QT("x"), QT("22")}}, QT("<e x = \"22\"><f/></e>"),
         "a longer value moves what follows"},
        {QT("<e b='x'>"), {{QT("b"), QT("")}}, QT("<e b=\"\">"), "an empty value"},
        {QT("<e x=\"x\"/>"), {{QT("x"), QT("1")}}, QT("<e x=\"1\"/>"), "a value like its name"},
        {QT("<e x=x >"), {{QT("x"), QT("1")}}, QT("<e x=\"1\" >"), "unquoted, like its name"},
        {QT("<?xml version=\"1.0\"?><e/>"), {{QT("version"), QT("2")}},
         QT("<?xml version=\"1.0\"?><e version=\"2\"/>"), "only the element's own tag"},
    });
}

// Tags the library never writes, where the scan of the tag does not return
// a value the edit can replace in place, or where the edit there would
// change how the tag is cut. A new attribute then goes first, right after
// the tag's name.
TEST(Building, KeepsAttributeEditsInsideTheStartTag) {
    RunAttributeRows({
        {QT("<e a>"), {{QT("a"), QT("v")}}, QT("<e a=\"v\">"), "a name without a value"},
        {QT("<e a b>"), {{QT("a"), QT("v")}}, QT("<e a=\"v\" b>"), "followed by another name"},
        {QT("<e a \"q\">"), {{QT("a"), QT("v")}}, QT("<e a=\"v\" \"q\">"),
         "followed by a quoted string"},
        {QT("<e b=><f/></e>"), {{QT("b"), QT("v")}}, QT("<e b=\"v\"><f/></e>"),
         "the tag's > read as the value"},
        {QT("<r b=></r>"), {{QT("c"), QT("1")}}, QT("<r c=\"1\" b=></r>"),
         "a scan that ran past the tag's >"},
        {QT("<e b=><f c=\"1\"/></e>"), {{QT("c"), QT("2")}},
         QT("<e c=\"2\" b=><f c=\"1\"/></e>"), "a scan that ran into the next tag"},
        {QT("<r \"x>y\"/>"), {{QT("c"), QT("1")}}, QT("<r c=\"1\" \"x>y\"/>"),
         "a quoted string holding the tag's >"},
        {QT("<e \"x>y\" c=\"2\"/>"), {{QT("c"), QT("1")}}, QT("<e c=\"1\" \"x>y\" c=\"2\"/>"),
         "a name found past the tag's >"},
        {QT("<e 'x><f a='1'/></e>"), {{QT("a"), QT("v")}},
         QT("<e a=\"v\" 'x><f a='1'/></e>"), "a quote the tag did not close"},
        {QT("<e '/><f/>"), {{QT("a"), QT("v")}}, QT("<e a=\"v\" '/><f/>"),
         "an empty-element tag stays empty"},
        {QT("<e a/>x</e>"), {{QT("c"), QT("v")}}, QT("<e c=\"v\" a/>x</e>"),
         "a / after a name does not end an empty-element tag"},
        {QT("<e a/>x</e>"), {{QT("a"), QT("v")}}, QT("<e a=\"v\" a/>x</e>"),
         "nor after that name given a value"},
        {QT("<e b= /><f/>"), {{QT("b"), QT("v")}}, QT("<e b=\"v\" b= /><f/>"),
         "a value of / that ends an empty-element tag"},
        {QT("<e a[1]/>x</e>"), {{QT("a"), QT("v")}}, nullptr,
         "refused: first, a would give a[1] its value too"},
    });
}

// Names the library writes as a host gives them, such as "r?x" and "r=x":
// one word to the node scanner, not to the attribute scan. Their attributes
// go where the tag keeps its cut and its whole name, so the index still
// matches a parse and what follows the element stays outside it.
TEST(Building, KeepsAnOddElementNameWholeAndItsTagCut) {
    struct Row {
        const qor::WideChar* name;
        std::vector<std::pair<const qor::WideChar*, const qor::WideChar*>> sets;
        const qor::WideChar* expected;
        bool readsBack;
        const char* note;
    } rows[] = {
        {QT("r?x"), {{QT("a"), QT("1")}}, QT("<r?x a=\"1\"/>"), false,
         "not inside the name, where the tag would lose its /"},
        {QT("r?x"), {{QT("a"), QT("1")}, {QT("b"), QT("2")}}, QT("<r?x b=\"2\" a=\"1\"/>"), false,
         "each after the name"},
        {QT("r=x"), {{QT("a"), QT("1")}}, QT("<r=x a=\"1\"/>"), true,
         "not after the /, which would no longer end the tag"},
        {QT("r=x"), {{QT("a"), QT("1")}, {QT("b"), QT("2")}}, QT("<r=x a=\"1\" b=\"2\"/>"), true,
         "then where the scan ends"},
        {QT("r!x"), {{QT("a"), QT("1")}}, QT("<r!x a=\"1\"/>"), true, "where the scan ends already"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        CXmlDoc doc;
        ASSERT_TRUE(doc.AppendElement(row.name, qor::APPEND_NO_LINE_BREAK));
        for (const auto& set : row.sets) {
            ASSERT_TRUE(doc.SetAttributeValue(doc.currentIndex, set.first, set.second));
            if (row.readsBack) {
                EXPECT_EQ(doc.GetAttributeValue(doc.currentIndex, set.first), WideString(set.second));
            }
            ExpectIndexMatchesParse(doc);
        }
        EXPECT_EQ(doc.docText, WideString(row.expected)) << Narrow(doc.docText);
        ASSERT_TRUE(doc.AppendElement(QT("s"), qor::APPEND_NO_LINE_BREAK));
        ExpectIndexMatchesParse(doc);
    }
}

TEST(Building, RefusesAttributesWithoutAnElement) {
    CXmlDoc doc;
    doc.SetDocumentText(QT("<e/>"));
    EXPECT_FALSE(doc.SetAttributeValue(1, QT("a"), QT("1")));  // cursor on no element
    GoToRoot(doc);
    EXPECT_FALSE(doc.SetAttributeValue(0, QT("a"), QT("1")));
    EXPECT_EQ(doc.docText, WideString(QT("<e/>")));
}

TEST(Building, KeepsLongNamesAndTagsExact) {
    CXmlDoc doc;
    const WideString longName(5000, QT('n'));
    const WideString longValue((1 << 22) + 10, QT('v'));
    ASSERT_TRUE(doc.AppendElement(longName.c_str(), 0));
    ASSERT_TRUE(doc.SetAttributeValue(doc.currentIndex, QT("a"), longValue.c_str()));
    doc.EnterElement();
    ASSERT_TRUE(doc.AppendElement(QT("c"), 0));
    EXPECT_EQ(doc.EntryAt(1).endTagLength, 5003);
    EXPECT_EQ(doc.EntryAt(1).startTagLength, 1 + 5000 + 4 + (1 << 22) + 10 + 1 + 1);
    ExpectIndexMatchesParse(doc);
}

// A seeded random run of appends, cursor moves and attribute edits anywhere
// in the document, some starting from odd tags; after every step the index
// must equal a fresh parse, and every attribute set must read back.
TEST(Building, IndexMatchesAFreshParseAfterEveryEdit) {
    const qor::WideChar* names[] = {QT("a"), QT("b"), QT("item"), QT("x:y"), QT("long-name_1"),
                                    QT("\u00e9l\u00e9ment")};
    const qor::WideChar* values[] = {QT(""), QT("1"), QT("a<\"b\"&'c'>"), QT("two words"),
                                     QT("line\r\nbreak"), QT("\U0001F600 \u4e2d")};
    // Appends into the odd tags' documents are left out: an element after
    // one whose start tag never ends lands inside it.
    const size_t firstOdd = 3;
    const qor::WideChar* starts[] = {
        QT(""),
        QT("<?xml version=\"1.0\"?>"),
        QT("<r a='1'> text <s/><!-- c --><t x=2></t></r>"),
        QT("<r b=></r>"),
        QT("<r \"x>y\"/><s/>"),
        QT("<e a/>x<f b= /><g 'x><h a='1'/></g></e>"),
        QT("<p><e b=><f c=\"1\"/></e><g item/></p>"),
    };
    for (uint32_t seed = 1; seed <= 70; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
        const size_t start = seed % (sizeof starts / sizeof starts[0]);
        CXmlDoc doc;
        doc.SetDocumentText(starts[start]);
        for (int step = 0; step < 60; ++step) {
            switch (pick(6)) {
                case 0:
                case 1: {
                    if (start >= firstOdd) break;
                    const uint32_t flags = pick(4) == 0 ? uint32_t{qor::APPEND_NO_LINE_BREAK} : 0u;
                    ASSERT_TRUE(doc.AppendElement(names[pick(6)], flags));
                    break;
                }
                case 2:
                    doc.EnterElement();
                    break;
                case 3:
                    if (pick(2) == 0) {
                        doc.LeaveElement();
                    } else {
                        doc.FindNextElement(nullptr);
                    }
                    break;
                default: {
                    if (doc.usedEntries < 2 || !doc.IsOnElement()) break;
                    const int32_t index = 1 + static_cast<int32_t>(pick(doc.usedEntries - 1));
                    EXPECT_TRUE(SetAndCheck(doc, index, names[pick(4)], values[pick(6)]));
                    break;
                }
            }
            ExpectIndexMatchesParse(doc);
            if (HasFatalFailure() || HasNonfatalFailure()) return;
        }
    }
}

}  // namespace
