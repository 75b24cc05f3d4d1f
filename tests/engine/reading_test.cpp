// SPDX-License-Identifier: MIT
// Element names, attribute names and decoded values read from the text.
#include <gtest/gtest.h>

#include "common/qor_text.h"
#include "engine/xml_doc.h"

namespace qor {
namespace {

// A document with the cursor on its first top-level element.
class ReadingTest : public testing::Test {
protected:
    // Sets the text and moves the cursor to its first element. A failed assertion returns only
    // from Load, not from the calling test, whose checks then run with no element under the
    // cursor.
    void Load(const WideChar* text) {
        doc.SetDocumentText(text);
        doc.ResetCursor();
        ASSERT_TRUE(doc.FindNextElement(nullptr));
    }

    // Reads through doc.currentIndex, so Load has to come first.
    WideString Value(const WideChar* name) { return doc.GetAttributeValue(doc.currentIndex, name); }

    // gtest builds a new fixture for each test, so neither text nor cursor carries over.
    CXmlDoc doc;
};

TEST_F(ReadingTest, CountsAttributesInTheOrderOfTheStartTag) {
    Load(QT("<a b c=\"1\" d = '2' e>"));
    // The empty fifth entry is the answer for an index past the last attribute. Outline relies on
    // it to end its loop.
    const WideChar* names[] = {QT("b"), QT("c"), QT("d"), QT("e"), QT("")};
    for (int32_t n = 0; n < 5; ++n) EXPECT_EQ(doc.GetAttributeNameAt(n), WideString(names[n])) << n;
    EXPECT_EQ(doc.GetAttributeNameAt(-1), WideString());
    // The request name is cut at [ or = before it is compared: "c[1]" and "c=z" both look up c and
    // give 1, while "cc" stays whole and finds nothing.
    struct Row {
        const WideChar* name;
        const WideChar* value;
        const char* note;
    } rows[] = {
        {QT("b"), QT("b"), "without a value an attribute reads as its name"},
        {QT("c"), QT("1"), "quoted"},
        {QT("d"), QT("2"), "whitespace around = and apostrophes"},
        {QT("e"), QT("e"), "the last, without value"},
        {QT("f"), QT(""), "absent"},
        {QT("c[1]"), QT("1"), "the request name ends at ["},
        {QT("c=z"), QT("1"), "the request name ends at ="},
        {QT("cc"), QT(""), "a longer name matches nothing"},
        {QT("C"), QT(""), "names compare exactly"},
        {QT("a"), QT(""), "the element's own name is no attribute"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(Value(row.name), WideString(row.value));
    }
}

// A quoted value ends at its matching quote, an unquoted one runs on over the slash, and a name
// without = has itself as value. In the first row &#65; becomes A, since 65 is the code of A.
TEST_F(ReadingTest, ValuesAreReadByTheirForm) {
    struct Row {
        const WideChar* text;
        const WideChar* name;
        const WideChar* value;
        const char* note;
    } rows[] = {
        {QT("<a x=\"&lt;&#65;&eacute;\"/>"), QT("x"), QT("<A\u00E9"), "references are decoded"},
        {QT("<a x='a&b'/>"), QT("x"), QT("a&b"), "a lone & stays"},
        {QT("<a x=\"1\" x=\"2\"/>"), QT("x"), QT("1"), "the first of two"},
        {QT("<a b \"q\" c=2/>"), QT("b"), QT("b"), "a quoted string after a name"},
        {QT("<a b \"q\" c=2/>"), QT("c"), QT("2/"), "unquoted, with the /"},
        {QT("<a  x=1/>"), QT("x"), QT("1/"), "an unquoted value takes the / of />"},
        {QT("<a x=\"v>w\" y=' s '/>"), QT("y"), QT(" s "), "quoted values keep > and spaces"},
        {QT("<a x=\"v>w\"/>"), QT("x"), QT("v>w"), "> inside quotes"},
        {QT("<a x=\"&am\" y=\";\"/>"), QT("x"), QT("&am"), "the ; after the value is not in reach"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Load(row.text);
        EXPECT_EQ(Value(row.name), WideString(row.value));
    }
    // These checks go by position instead of by name. Here b has index 0 and c index 1.
    Load(QT("<a b c=\"1\">"));
    EXPECT_EQ(doc.GetAttributeNameAt(1), WideString(QT("c")));
    // A repeated name keeps its own position, although a lookup by name stops at the first x.
    Load(QT("<a x=\"1\" x=\"2\"/>"));
    EXPECT_EQ(doc.GetAttributeNameAt(1), WideString(QT("x")));
    // The stray "q" takes no position, so c directly follows b.
    Load(QT("<a b \"q\" c=2/>"));
    EXPECT_EQ(doc.GetAttributeNameAt(1), WideString(QT("c")));
}

TEST_F(ReadingTest, NothingIsReadWithoutAnElementUnderTheCursor) {
    // No search follows yet, so the text has elements but the cursor is on none of them.
    doc.SetDocumentText(QT("<a x='1'><b y='2'/></a>"));
    EXPECT_EQ(doc.GetElementName(), WideString());
    EXPECT_EQ(doc.GetAttributeNameAt(0), WideString());
    EXPECT_EQ(doc.GetAttributeValue(1, QT("x")), WideString()) << "the cursor stands on nothing";
    ASSERT_TRUE(doc.FindNextElement(nullptr));
    EXPECT_EQ(doc.GetAttributeValue(0, QT("x")), WideString()) << "index 0";
    EXPECT_EQ(doc.GetAttributeValue(1, nullptr), WideString()) << "no name";
    // Elements are numbered from 1 in document order, so b is 2. The cursor is on a here: it must
    // stand on an element, but not on the one asked for.
    EXPECT_EQ(doc.GetAttributeValue(2, QT("y")), WideString(QT("2"))) << "any element by index";
    EXPECT_EQ(doc.ElementNameAt(0), WideString());
    EXPECT_EQ(doc.ElementNameAt(2), WideString(QT("b")));
}

TEST_F(ReadingTest, ElementNamesRunToTheFirstDelimiter) {
    // Entries placed by hand: these start tags do not all parse as elements.
    struct Row {
        const WideChar* text;
        const WideChar* name;
        const char* note;
    } rows[] = {
        {QT("< a b=\"1\">"), QT("a"), "whitespace after < is skipped"},
        {QT("<a:b/>"), QT("a:b"), "a colon belongs to the name"},
        {QT("<=x>"), QT("="), "a delimiter first is a one-unit name"},
        {QT("<a\r\nb>"), QT("a"), "a line break ends it"},
        {QT("<ab;c>"), QT("ab"), "so does a semicolon"},
        {QT("<\u00E9t\u00E9/>"), QT("\u00E9t\u00E9"), "non-ASCII units"},
        {QT("<  "), QT(""), "the text ends first"},
        {QT("<abc"), QT("abc"), "the name may run to the end"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // The text goes straight into docText, past the parser, so its entry has to be supplied by
        // hand. usedEntries is 2 because entry 0 counts although it is no element.
        doc.docText = row.text;
        doc.usedEntries = 2;
        doc.EntryAt(1) = ElementEntry{0, int32_t(doc.docText.size()), 1, 0, 0, 0, 0, 0, 0, 0};
        // The middle argument is the index of the element under the cursor, here the entry made
        // above.
        doc.SetCursor(0, 1, 0);
        // The name is read both by index and through the cursor, and the two must agree.
        EXPECT_EQ(doc.ElementNameAt(1), WideString(row.name));
        EXPECT_EQ(doc.GetElementName(), WideString(row.name));
    }
}

// The walk the element loader makes, written without recursion: each
// element as name(attributes)[children].
WideString Outline(CXmlDoc& doc) {
    WideString out;
    doc.ResetCursor();
    if (!doc.FindNextElement(nullptr)) return out;
    // Counts the brackets still open, which is the number of LeaveElement calls needed to get back
    // to the top level.
    int depth = 0;
    for (;;) {
        out += doc.GetElementName() + QT("(");
        // Has no bound of its own: the empty name after the last attribute stops it.
        for (int32_t n = 0;; ++n) {
            const WideString name = doc.GetAttributeNameAt(n);
            if (name.empty()) break;
            out += (n ? QT(" ") : QT("")) + name + QT("=") +
                   doc.GetAttributeValue(doc.currentIndex, name.c_str());
        }
        out += QT(")");
        // Makes the child search begin at the first child of the current element.
        doc.ResetChildCursor();
        if (doc.FindChildElement(nullptr)) {
            // The child found becomes the current element, so the next round writes it without
            // another FindNextElement.
            doc.EnterElement();
            out += QT("[");
            ++depth;
            continue;
        }
        // Without children or further siblings the walk climbs: each LeaveElement returns to the
        // parent, whose next sibling is tried next. Failing at depth 0 means the document is done.
        while (!doc.FindNextElement(nullptr)) {
            if (depth == 0) return out;
            doc.LeaveElement();
            out += QT("]");
            --depth;
        }
        out += QT(" ");
    }
}

TEST_F(ReadingTest, TheLoaderWalkReadsEveryElementOnce) {
    doc.SetDocumentText(QT("<?xml version=\"1.0\"?><a x=\"1\"><b y=\"2\"/>text<c><d/></c><e/></a>"));
    // After d nothing follows, so one ] closes c and the walk goes on to e. The declaration and
    // the text between elements leave no trace.
    EXPECT_EQ(Outline(doc), WideString(QT("a(x=1)[b(y=2) c()[d()] e()]")));
}

// Malformed start tags are read as far as the rules reach and never past
// the text (the sanitizer build checks every access).
TEST_F(ReadingTest, ReadsEveryElementOfRandomTextsWithinTheText) {
    const WideChar* const pieces[] = {
        QT("<a"), QT(" b"), QT("="), QT("'"), QT("\""), QT("v"), QT(">"), QT("/"), QT("?"),
        QT("&amp;"), QT("&#x41;"), QT("&"), QT(";"), QT(" "), QT("</a>"), QT("<!--x-->"),
    };
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    uint32_t seed = 99;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 3000; ++round) {
        WideString text;
        const uint32_t count = next() % 20;
        for (uint32_t i = 0; i < count; ++i) text += pieces[next() % (sizeof(pieces) / sizeof(pieces[0]))];
        doc.SetDocumentText(text.c_str());
        // Goes through the entries by index, so it does not depend on the cursor walk reaching
        // them.
        for (int32_t index = 1; index < doc.usedEntries; ++index) {
            doc.SetCursor(0, index, 0);
            const WideString name = doc.GetElementName();
            EXPECT_LE(name.size(), text.size());
            // The cap keeps the test from hanging should the names never run out.
            for (int32_t n = 0; n < 64; ++n) {
                const WideString attribute = doc.GetAttributeNameAt(n);
                if (attribute.empty()) break;
                // Decoding shortens a value, as &amp; shrinks from five units to one, so the
                // text's length is an upper bound.
                EXPECT_LE(doc.GetAttributeValue(index, attribute.c_str()).size(), text.size());
            }
        }
    }
}

}  // namespace
}  // namespace qor
