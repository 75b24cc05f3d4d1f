// SPDX-License-Identifier: MIT
// The one-pass attribute reader gives exactly what GetAttributeNameAt and
// GetAttributeValue give, attribute by attribute, on any start tag.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/qor_text.h"
#include "engine/attribute_reader.h"
#include "engine/escape.h"
#include "engine/tokenizer.h"
#include "engine/xml_doc.h"

namespace qor {
namespace {

// A document whose element 1 starts at `start` of `text`, with the cursor on
// it; the entry is placed by hand, so the text need not parse at all.
class AttributeReaderTest : public testing::Test {
protected:
    void Place(const WideString& text, int32_t start = 0, uint32_t flags = 0) {
        doc.docText = text;
        doc.usedEntries = 2;
        doc.EntryAt(1) = ElementEntry{start, int32_t(text.size()) - start, 1, 0, 0, 0, 0, 0, 0, 0};
        doc.SetCursor(0, 1, 0);
        doc.docFlags = flags;
    }

    // Compares the reader, both ways of finding first matches, with the
    // reading operations: the names, and the value tokens that ScanAttribute
    // leaves for each name (so also where they lie, not only their text).
    void ExpectSameAsReadingOperations() {
        std::vector<WideString> names;
        for (int32_t n = 0;; ++n) {
            WideString name = doc.GetAttributeNameAt(n);
            if (name.empty()) break;
            names.push_back(name);
        }
        for (int32_t limit : {ATTRIBUTE_LINEAR_LIMIT, 0}) {
            SCOPED_TRACE(limit == 0 ? "by hash" : "by linear search");
            std::vector<AttributeSpan> spans{AttributeSpan{1, 2, 3, 4}};  // replaced, not appended to
            ReadAttributeSpans(doc, doc.currentIndex, spans, limit);
            ASSERT_EQ(spans.size(), names.size());
            for (size_t i = 0; i < names.size(); ++i) {
                SCOPED_TRACE(i);
                const AttributeSpan& span = spans[i];
                EXPECT_EQ(doc.docText.substr(size_t(span.nameStart), size_t(span.nameLength)), names[i]);
                TokenState state;
                state.scanPos = doc.EntryAt(doc.currentIndex).textStart + 1;
                state.text = doc.docText.c_str();
                state.scanFlags = doc.docFlags;
                ASSERT_TRUE(ScanAttribute(state, names[i].c_str(), 0));
                EXPECT_EQ(span.valueLength, state.tokenEnd - state.tokenStart + 1);
                if (span.valueLength > 0) {
                    EXPECT_EQ(span.valueStart, state.tokenStart);
                }
                EXPECT_EQ(doc.GetAttributeValue(doc.currentIndex, names[i].c_str()),
                          UnescapeMarkupOf(span));
            }
        }
    }

    WideString UnescapeMarkupOf(const AttributeSpan& span) const {
        return UnescapeMarkup(doc.docText.c_str() + span.valueStart, span.valueLength);
    }

    CXmlDoc doc;
};

TEST_F(AttributeReaderTest, ReadsOddStartTagsAsTheReadingOperationsDo) {
    const WideChar zero[] = {u'<', u'a', u' ', u'b', u'=', u'1', 0, u' ', u'c', u'=', u'2', u'>'};
    struct Row {
        WideString text;
        const char* note;
    } rows[] = {
        {QT("<a b c=\"1\" d = '2' e>"), "values of every form"},
        {QT("<a x=\"1\" x=\"2\" x>"), "a name given three times reads its first value"},
        {QT("<a c c[1] c]x c[ [ ] [c c[1]=9>"), "a request name ends at [ or ]"},
        {QT("<a c[1]=9 c=1 c[2]=5>"), "a later name is the part before [ of an earlier one"},
        {QT("<a ab=1 a=2 a[b]=3 ab[=4>"), "prefixes that are and are not cut at [ or ]"},
        {QT("<a b \"q\" c=2 'r' d>"), "quoted strings after names are not counted"},
        {QT("<a b=x/y c=p?q d=e=f/>"), "unquoted values hold /, ? and ="},
        {QT("<a x=1/>"), "the / of /> belongs to an unquoted value"},
        {QT("<a b=>"), "b=> reads the > as the value"},
        {QT("<a b=> c=1 d>text</a>"), "after b=> the scan goes on past the tag"},
        {QT("<a b= >  <c d=2/>"), "whitespace before the >"},
        {QT("<a b="), "b= at the end of the text"},
        {QT("<a b=   "), "b= and whitespace at the end"},
        {QT("<a b"), "unterminated after a name"},
        {QT("<a b=\"open"), "unterminated quoted value"},
        {QT("<a b c"), "names to the end of the text"},
        {QT("<a \"x\"=1 b>"), "a quoted string where a name would be"},
        {QT("<a =1 b=2>"), "= without a name"},
        {QT("<a = = b>"), "two ="},
        {QT("<\"t\" a b=1>"), "a quoted tag name is skipped; the next name is the tag's"},
        {QT("<=b c=1>"), "= as the first token"},
        {QT("<a\tb\r\n=\n'1'\rc>"), "every kind of whitespace"},
        {QT("<a/ b=1>"), "/ ends the scan"},
        {QT("<a b=1?c=2>"), "? inside an unquoted value"},
        {QT("<a b ?c=2>"), "? as a token ends the scan"},
        {QT("<a x=\"&lt;&#65;&eacute;\" y=&amp; z='a&b'>"), "references"},
        {QT("<a \u00E9=1 \u00C9=2 \u00E9a \u00E9A>"), "non-ASCII names"},
        {QT("<a b!=1 c;d e\\f <g h<=2>"), "mark-up inside names"},
        {QT("<a>"), "no attributes"},
        {QT("<"), "nothing after the <"},
        {QT("<  "), "whitespace only"},
        {WideString(zero, sizeof(zero) / sizeof(zero[0])), "a zero unit ends the text"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Place(row.text);
        ExpectSameAsReadingOperations();
    }
}

TEST_F(AttributeReaderTest, MatchesCaseBlindWhenTheDocumentAsksForIt) {
    // Documents never hold SCAN_NOCASE; the reader follows it all the same.
    const WideChar* rows[] = {
        QT("<a b=1 B=2 bb c=3 C[1]=4>"),
        QT("<a \u00E9a=1 \u00E9A=2 A\u00E9=3 a\u00E9=4 a\u00E9A a\u00E9a>"),
    };
    for (const WideChar* row : rows) {
        Place(row, 0, SCAN_NOCASE);
        ExpectSameAsReadingOperations();
    }
}

TEST_F(AttributeReaderTest, ReadsNothingWithoutAnElementUnderTheCursor) {
    Place(QT("<a b=1>"));
    std::vector<AttributeSpan> spans;
    doc.ResetCursor();
    ReadAttributeSpans(doc, 1, spans);
    EXPECT_TRUE(spans.empty());
    doc.SetCursor(0, 1, 0);
    ReadAttributeSpans(doc, 0, spans);
    EXPECT_TRUE(spans.empty());
    ReadAttributeSpans(doc, 1, spans);
    EXPECT_EQ(spans.size(), 1u);
}

TEST_F(AttributeReaderTest, ReadsGeneratedStartTagsAsTheReadingOperationsDo) {
    // Pieces that make every branch of the scan likely: names that match one
    // another under the request rule, every form of value, quoted strings
    // without "=", the tokens that end a scan and unterminated ends.
    const std::vector<WideString> pieces = {
        QT("a"), QT("b"), QT("ab"), QT("A"), QT("a[1]"), QT("a]"), QT("a[b]c"), QT("["), QT("]"),
        QT("[a"), QT("a["), QT("b[1][2]"), QT("\u00E9"), QT("\u00C9a"), QT("x:y"), QT("a&b"),
        QT(" "), QT("  "), QT("\t"), QT("\r\n"), QT(" "), QT(" "), QT(" "),
        QT("="), QT(" = "), QT("=\"v\""), QT("='w'"), QT("=\"a> b\""), QT("=\"&amp;&lt;&#65;\""),
        QT("=x/y"), QT("=p?q"), QT("=a=b"), QT("=>"), QT("= >"), QT("\"q\""), QT("'r'"),
        QT("\"open"), QT("'"), QT(">"), QT("/"), QT("?"), QT("/>"), QT("<"), QT("!"), QT(";"),
        QT("</a>"), QT("text"),
    };
    std::mt19937 random(20261223);
    for (int round = 0; round < 4000; ++round) {
        WideString text = QT("<");
        if (random() % 4 == 0) text += QT(" ");
        if (random() % 8 != 0) text += QT("t");
        const int count = int(random() % 24);
        for (int k = 0; k < count; ++k) {
            // Mostly a separator between pieces, so that tokens do not all run together.
            if (random() % 3 != 0) text += QT(" ");
            text += pieces[random() % pieces.size()];
        }
        if (random() % 16 == 0) text += WideChar(0);
        if (random() % 2 == 0) text += QT("> c=1 d/>");
        SCOPED_TRACE(std::string(text.begin(), text.end()));  // the units, cut to 8 bits
        const uint32_t flags = random() % 8 == 0 ? uint32_t(SCAN_NOCASE) : 0u;
        const int32_t start = int32_t(random() % 3);
        Place(WideString(size_t(start), QT('x')) + text, start, flags);
        ExpectSameAsReadingOperations();
        if (HasFatalFailure() || HasFailure()) return;
    }
}

TEST_F(AttributeReaderTest, ReadsATagOfThousandsOfAttributesAsTheReadingOperationsDo) {
    // Enough names for the hash table to fill and collide, with repeats, in
    // both cases, and with names whose part before "[" is an earlier name;
    // read exactly and case-blind.
    WideString text = QT("<t");
    std::mt19937 random(7);
    for (int k = 0; k < 1500; ++k) {
        const unsigned n = random() % 400;
        text += random() % 2 == 0 ? QT(" n") : QT(" N");
        for (WideChar c : std::to_string(n)) text += c;
        if (random() % 5 == 0) text += QT("[1]");
        if (random() % 3 != 0) {
            text += QT("=\"");
            for (WideChar c : std::to_string(k)) text += c;
            text += QT("\"");
        }
    }
    text += QT("/>");
    for (uint32_t flags : {0u, uint32_t(SCAN_NOCASE)}) {
        SCOPED_TRACE(flags);
        Place(text, 0, flags);
        ExpectSameAsReadingOperations();
    }
}

}  // namespace
}  // namespace qor
