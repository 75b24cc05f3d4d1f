// SPDX-License-Identifier: MIT
// The tolerant parse: every fault is repaired in the index and recorded.
#include <gtest/gtest.h>

#include "common/qor_text.h"
#include "engine/xml_doc.h"
#include "index_check.h"

namespace qor {
namespace {

// One text and what its parse must give. The two flags are separate because a text can fail
// without the mark: two top-level elements or no element make SetDocumentText return false but
// leave entry 0 unmarked. In the log, offset is where the faulty tag starts. For an unended
// element, offset2 is the "/" of the end tag that closed it, or the text length at the end: in
// "<a><b><c></a>" the end tag starts at 9, so offset2 is 10.
struct RepairRow {
    const WideChar* text;
    bool wellFormed;
    bool illFormedMark;  // DOC_ILL_FORMED on entry 0
    int32_t elements;
    const WideChar* log;
    const char* note;
};

TEST(ParseRepairs, RecordsEveryFaultAndKeepsTheIndexConsistent) {
    const RepairRow rows[] = {
        {QT("<a><b/></a>"), true, false, 2, QT(""), "well-formed"},
        {QT("<a/ >"), false, true, 1,
         QT("<unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"5\"/>"),
         "a / not right before > leaves the tag open"},
        {QT("<a x=1/>"), false, true, 1,
         QT("<unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"8\"/>"),
         "the / belongs to an unquoted value"},
        {QT("<a x='1'/>"), true, false, 1, QT(""), "a quoted value before />"},
        {QT("<a>"), false, true, 1,
         QT("<unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"3\"/>"), "never closed"},
        {QT("<a><b><c></a>"), false, true, 3,
         QT("<unended_start_tag tagname=\"c\" offset=\"6\" offset2=\"10\"/>"
            "<unended_start_tag tagname=\"b\" offset=\"3\" offset2=\"10\"/>"),
         "inner elements closed by an outer end tag, innermost first"},
        {QT("</x><a/>"), false, true, 1, QT("<lone_end_tag tagname=\"x\" offset=\"0\"/>"),
         "a lone end tag before the root"},
        {QT("<a></b></a>"), false, true, 1, QT("<lone_end_tag tagname=\"b\" offset=\"3\"/>"),
         "a lone end tag inside an element"},
        {QT("<a><b></a></b>"), false, true, 2,
         QT("<unended_start_tag tagname=\"b\" offset=\"3\" offset2=\"7\"/>"
            "<lone_end_tag tagname=\"b\" offset=\"10\"/>"),
         "crossed tags"},
        {QT("<a></>"), false, true, 1,
         QT("<lone_end_tag tagname=\"\" offset=\"3\"/>"
            "<unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"6\"/>"),
         "an end tag without a name matches nothing"},
        {QT("<a:b></a>"), false, true, 1,
         QT("<lone_end_tag tagname=\"a\" offset=\"5\"/>"
            "<unended_start_tag tagname=\"a:b\" offset=\"0\" offset2=\"9\"/>"),
         "the end tag must name the whole name"},
        {QT("<a[1]></a>"), true, false, 1, QT(""), "a start tag name ends for matching at ["},
        {QT("<a>x</a >"), true, false, 1, QT(""), "whitespace in an end tag"},
        {QT("<a/><b/>"), false, false, 2, QT("<root_has_sibling/>"), "two top-level elements"},
        {QT("plain text"), false, false, 0, QT("<no_root_element/>"), "no element"},
        {QT(" \r\n"), false, false, 0, QT("<no_root_element/>"), "whitespace only"},
        {QT(""), false, false, 0, QT(""), "an empty text has no record"},
        {QT("<a><!-- x > y --></a>"), true, false, 1, QT(""), "a comment ends at -->"},
        {QT("<a t='x>y'/>"), true, false, 1, QT(""), "> inside a quoted value"},
        {QT("<1a>"), false, true, 0,
         QT("<first_tag_syntax offset=\"0\"/><no_root_element/>"), "a malformed tag is skipped"},
        {QT("<a"), false, true, 0,
         QT("<unterminated_tag_syntax type=\"start_tag\" offset=\"0\"/><no_root_element/>"),
         "the text ends inside a start tag"},
        {QT("<r><a"), false, true, 1,
         QT("<unterminated_tag_syntax type=\"start_tag\" offset=\"3\"/>"
            "<unended_start_tag tagname=\"r\" offset=\"0\" offset2=\"5\"/>"),
         "open elements are closed at the end"},
        {QT("<r><!-- x"), false, true, 1,
         QT("<unterminated_tag_syntax type=\"comment\" offset=\"3\"/>"
            "<unended_start_tag tagname=\"r\" offset=\"0\" offset2=\"9\"/>"),
         "the text ends inside a comment"},
        {QT("<r/>< "), false, true, 1,
         QT("<first_tag_syntax offset=\"4\"/><unterminated_tag_syntax type=\"tag\" offset=\"4\"/>"),
         "a malformed tag that is also unterminated"},
        {QT("<!DOCTYPE r [<!ENTITY e 'v'>]><r/>"), true, false, 1, QT(""),
         "a document type with an internal subset"},
        {QT("<?xml version=\"1.0\"?><!--c--><r><![CDATA[<x>]]><?p?></r>"), true, false, 1, QT(""),
         "declaration, comment, CDATA and PI are not indexed"},
        {QT("<!--><r/>"), true, false, 1, QT(""), "<!--> is a whole comment"},
        {QT("<!x><r/>"), false, true, 1, QT("<exclamation_tag_syntax offset=\"0\"/>"), "<! and x"},
        {QT("<r><!-x></r>"), false, true, 1, QT("<comment_tag_syntax offset=\"3\"/>"), "<!- and x"},
        {QT("<r><![x></r>"), false, true, 1, QT("<cdata_section_syntax offset=\"3\"/>"), "<![ and x"},
        {QT("<!DOCTYPE r [<!x>]><r/>"), true, false, 1, QT(""),
         "a fault inside a declaration that still ends stays in the scratch log"},
        {QT("<!DOCTYPE r [<!x>]><r/><<"), false, true, 1,
         QT("<doctype_tag_syntax offset=\"0\"/><first_tag_syntax offset=\"23\"/>"
            "<unterminated_tag_syntax type=\"tag\" offset=\"23\"/>"),
         "and reaches the log with the next malformed node"},
        {QT("<!DOCTYPE r [<!x <r/>"), false, true, 1, QT("<doctype_tag_syntax offset=\"0\"/>"),
         "a < ends a malformed declaration"},
    };
    for (const RepairRow& row : rows) {
        SCOPED_TRACE(row.note);
        // A new document for each row, so that no log record or cursor position carries over from
        // the row before.
        CXmlDoc doc;
        EXPECT_EQ(doc.SetDocumentText(row.text), row.wellFormed);
        EXPECT_EQ((doc.EntryAt(0).flags & DOC_ILL_FORMED) != 0, row.illFormedMark);
        // Entry 0 stands for the document itself and is counted in usedEntries, so it is taken off
        // to get the number of elements.
        EXPECT_EQ(doc.usedEntries - 1, row.elements);
        // The whole log is compared, so the order of the records is checked along with their
        // content.
        EXPECT_EQ(doc.resultLog, WideString(row.log));
        EXPECT_TRUE(IndexIsConsistent(doc));
        // The OR is zero only if all four fields are zero: a parse, even a failed one, leaves the
        // cursor at its start.
        EXPECT_EQ(doc.currentIndex | doc.parentIndex | doc.childIndex | doc.nodeKind, 0);
    }
}

constexpr uint32_t FIRST = ENTRY_FIRST_CHILD;
constexpr uint32_t UNENDED = ENTRY_UNENDED;

TEST(ParseRepairs, IndexesNestedAndEmptyElements) {
    CXmlDoc doc;
    ASSERT_TRUE(doc.SetDocumentText(QT("<a><b/></a>")));
    // A link of 0 means none, except that prevSibling of a first child names the last child of the
    // same parent. An only child therefore names itself, as entries 1 and 2 do here. The empty tag
    // of entry 2 is all start tag, so its end tag length is 0 and its text length is 4.
    ExpectEntries(doc, {
        // index start length start-tag end-tag depth flags parent first next prev
        {0, 0, 11, 0, 0, 0, 0, 0, 1, 0, 0},
        {1, 0, 11, 3, 4, 0, FIRST, 0, 2, 0, 1},
        {2, 3, 4, 4, 0, 1, FIRST, 1, 0, 0, 2},
    });
}

TEST(ParseRepairs, UnendedElementsGiveTheirContentToTheMatchedElement) {
    CXmlDoc doc;
    EXPECT_FALSE(doc.SetDocumentText(QT("<a><b><c></a>")));
    // Entries 2 and 3 shrink to their start tags, 3 units each, and both become children of entry
    // 1. Entry 2 stays the first child, so its prevSibling names the last one, 3. Entry 3 lost the
    // first-child flag when it moved up from entry 2, but its depth is still 2, the level at which
    // it was read.
    ExpectEntries(doc, {
        {0, 0, 13, 0, 0, 0, DOC_ILL_FORMED, 0, 1, 0, 0},
        {1, 0, 13, 3, 4, 0, FIRST, 0, 2, 0, 1},
        {2, 3, 3, 3, 0, 1, FIRST | UNENDED, 1, 0, 3, 3},
        {3, 6, 3, 3, 0, 2, UNENDED, 1, 0, 0, 2},
    });
}

TEST(ParseRepairs, ContentMovesUpPastEveryUnendedLevel) {
    // a and b are unended; b's closed child d and a's children b, e all end
    // up under r, in text order, after a.
    CXmlDoc doc;
    // The tag </r> starts at 28, so its "/" is at 29, the offset2 of the record for a. Closing r
    // first ends a, which hands its children b and e to r.
    EXPECT_FALSE(doc.SetDocumentText(QT("<r><x/><a><b><d></d></b><e/></r>")));
    // r=1 x=2 a=3 b=4 d=5 e=6; </b> closes b normally, so only a is unended.
    EXPECT_EQ(doc.resultLog,
              WideString(QT("<unended_start_tag tagname=\"a\" offset=\"7\" offset2=\"29\"/>")));
    ASSERT_TRUE(IndexIsConsistent(doc));
    std::vector<int32_t> children;
    // Following nextSibling gives the children in text order and ends at 0, which is never a child
    // because it is the document's entry.
    for (int32_t c = doc.EntryAt(1).firstChild; c != 0; c = doc.EntryAt(c).nextSibling) {
        children.push_back(c);
    }
    EXPECT_EQ(children, (std::vector<int32_t>{2, 3, 4, 6}));
    EXPECT_EQ(doc.EntryAt(5).parent, 4) << "a closed element keeps its children";
    // As the first child of r, x holds the link to the last child. That was a until the move, so
    // the link has to be brought up to date when b and e are added behind a.
    EXPECT_EQ(doc.EntryAt(2).prevSibling, 6);

    CXmlDoc open;
    // Here d, b and a are all unended, and they close from the inside out. First d has nothing to
    // give; then b passes c and d to a; then a passes b, c and d to r. The result is the flat list
    // 2, 3, 4, 5.
    EXPECT_FALSE(open.SetDocumentText(QT("<r><a><b><c/>t<d></r>")));
    ASSERT_TRUE(IndexIsConsistent(open));
    children.clear();
    for (int32_t c = open.EntryAt(1).firstChild; c != 0; c = open.EntryAt(c).nextSibling) {
        children.push_back(c);
    }
    EXPECT_EQ(children, (std::vector<int32_t>{2, 3, 4, 5}));
    EXPECT_EQ(open.EntryAt(5).depth, 3) << "depths stay as read";
}

TEST(ParseRepairs, UnendedElementsAtTheEndBecomeTopLevelSiblings) {
    CXmlDoc doc;
    // With no end tag at all, the end of the text at 10 closes every level. The elements only
    // become siblings through that, so the root_has_sibling record can be made only after the
    // three others and comes last.
    EXPECT_FALSE(doc.SetDocumentText(QT("<a><b>x<c>")));
    EXPECT_EQ(doc.resultLog,
              WideString(QT("<unended_start_tag tagname=\"c\" offset=\"7\" offset2=\"10\"/>"
                            "<unended_start_tag tagname=\"b\" offset=\"3\" offset2=\"10\"/>"
                            "<unended_start_tag tagname=\"a\" offset=\"0\" offset2=\"10\"/>"
                            "<root_has_sibling/>")));
    ASSERT_TRUE(IndexIsConsistent(doc));
    EXPECT_EQ(doc.EntryAt(0).firstChild, 1);
    EXPECT_EQ(doc.EntryAt(1).nextSibling, 2);
    EXPECT_EQ(doc.EntryAt(2).nextSibling, 3);
    EXPECT_EQ(doc.EntryAt(3).parent, 0);
}

TEST(ParseRepairs, ScanStopsAtAZeroUnitButRecordsTheWholeLength) {
    CXmlDoc doc;
    // The count of 8 is needed to keep the zero unit and what follows it; an assign from the
    // pointer alone would end after "<r>". The text is put in docText directly because
    // SetDocumentText is given no length.
    doc.docText.assign(QT("<r>\0</r>"), 8);
    EXPECT_FALSE(doc.ParseDocument());
    // The scan ends at the zero, at offset 3, and never sees </r>, so r is unended. Its offset2 is
    // still 8, the length of the whole text.
    EXPECT_EQ(doc.resultLog,
              WideString(QT("<unended_start_tag tagname=\"r\" offset=\"0\" offset2=\"8\"/>")));
    EXPECT_EQ(doc.EntryAt(0).textLength, 8);
    EXPECT_TRUE(IndexIsConsistent(doc));
}

TEST(ParseRepairs, ParseRecordsFollowWhatTheLogHeldBefore) {
    // A parse without SetDocumentText appends to the log (file records first).
    CXmlDoc doc;
    doc.docText = QT("<a/><b/>");
    // This stands for a record made before the parse. The new one has to go behind it, so the log
    // reads in the order of events.
    doc.resultLog = QT("<bom/>");
    EXPECT_FALSE(doc.ParseDocument());
    EXPECT_EQ(doc.resultLog, WideString(QT("<bom/><root_has_sibling/>")));
}

}  // namespace
}  // namespace qor
