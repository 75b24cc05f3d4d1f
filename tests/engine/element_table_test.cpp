// SPDX-License-Identifier: MIT
// The paged element table: reservation, growth by pages, freeing.
#include <gtest/gtest.h>

#include "common/qor_text.h"
#include "engine/xml_doc.h"
#include "index_check.h"

namespace qor {
namespace {

// Brings a document's table to no pages at all, the state GrowElementTable
// starts from before the first reservation.
void EmptyTable(CXmlDoc& doc) {
    doc.elementTable.Clear();
}

// Writes the index into the entry's own textStart and textLength, so a later read shows whether
// the entry survived growth. The index must lie below the current capacity.
void Stamp(CXmlDoc& doc, int32_t index) {
    doc.EntryAt(index) = ElementEntry{index, index, 0, 0, 0, 0, 0, 0, 0, 0};
}

TEST(ElementTable, NewDocumentHasEightEntriesInOnePage) {
    CXmlDoc doc;
    EXPECT_EQ(doc.elementTable.EntryCapacity(), 8);
    EXPECT_EQ(doc.elementTable.PageListCapacity(), 4);
    EXPECT_EQ(doc.usedEntries, 1);
    const ElementEntry& root = doc.EntryAt(0);
    // The OR of all ten fields is zero only if each one is zero.
    EXPECT_EQ(root.textStart | root.textLength | root.startTagLength | root.endTagLength |
                  root.depth | int32_t(root.flags) | root.parent | root.firstChild |
                  root.nextSibling | root.prevSibling,
              0);
    EXPECT_EQ(doc.currentIndex, 0);
    EXPECT_FALSE(doc.FindNextElement(nullptr));
    EXPECT_TRUE(IndexIsConsistent(doc));
}

TEST(ElementTable, GrowingAnEmptyTableAddsAtMostOnePageBeyondTheLast) {
    CXmlDoc doc;
    EmptyTable(doc);
    // One call fills the last page and adds at most one more, so from nothing it reaches 2 * 65536
    // = 131072 and not 300000. A caller that needs more has to call again.
    doc.GrowElementTable(300000);
    EXPECT_EQ(doc.elementTable.EntryCapacity(), 131072);
    EXPECT_EQ(doc.elementTable.PageListCapacity(), 6);
    // Both pages are full: their last entries can be written.
    Stamp(doc, 65535);
    Stamp(doc, 131071);
    EXPECT_EQ(doc.EntryAt(131071).textStart, 131071);
}

TEST(ElementTable, GrowingAFullPageLeavesItInPlace) {
    CXmlDoc doc;
    for (int32_t i = 0; i < 8; ++i) Stamp(doc, i);
    doc.GrowElementTable(65536);
    EXPECT_EQ(doc.elementTable.EntryCapacity(), 65536);
    EXPECT_EQ(doc.EntryAt(7).textStart, 7) << "the partial page's entries are copied";
    Stamp(doc, 65535);
    // Taken once page 0 is full, because filling a partial page may move it. From here on its
    // address must stay the same.
    const ElementEntry* const page0 = doc.elementTable.Page(0);

    doc.GrowElementTable(98304);
    EXPECT_EQ(doc.elementTable.EntryCapacity(), 98304);
    EXPECT_EQ(doc.elementTable.Page(0), page0);
    EXPECT_EQ(doc.EntryAt(65535).textStart, 65535);
    Stamp(doc, 98303);

    // A partial last page is filled up before the next page is added.
    doc.GrowElementTable(140000);
    EXPECT_EQ(doc.elementTable.EntryCapacity(), 140000);
    EXPECT_EQ(doc.elementTable.Page(0), page0);
    EXPECT_EQ(doc.EntryAt(98303).textStart, 98303);
    Stamp(doc, 131071);
    Stamp(doc, 139999);
}

TEST(ElementTable, PageListGrowsToTwiceTheTargetPlusFour) {
    CXmlDoc doc;
    // Each target is one entry past a page boundary (65537, 131073 and so on), so each call fills
    // the last page and opens a new one with a single entry.
    for (int32_t n = 65537, pages = 2; pages <= 6; n += 65536, ++pages) {
        doc.GrowElementTable(n);
        EXPECT_EQ(doc.elementTable.EntryCapacity(), n);
    }
    // The list had 4 slots; page 4 needed a fifth: 4 * 2 + 4.
    EXPECT_EQ(doc.elementTable.PageListCapacity(), 12);
}

TEST(ElementTable, ParseReservesFromTheTextLengthAndGrowsByHalf) {
    CXmlDoc doc;
    EXPECT_FALSE(doc.SetDocumentText(WideString(6400, u' ').c_str()));
    // Both reservations here fit length / 64 + 8: 6400 units give 100 + 8 = 108, and 87 give 1 + 8
    // = 9. The space is reserved even though the text holds no element.
    EXPECT_EQ(doc.elementTable.EntryCapacity(), 108);

    CXmlDoc small;
    WideString text = QT("<r>");
    for (int i = 0; i < 20; ++i) text += QT("<b/>");
    text += QT("</r>");
    EXPECT_TRUE(small.SetDocumentText(text.c_str()));
    // 87 units reserve 9 entries; 22 in use took 9 -> 13 -> 19 -> 28.
    EXPECT_EQ(small.usedEntries, 22);
    EXPECT_EQ(small.elementTable.EntryCapacity(), 28);
    EXPECT_TRUE(IndexIsConsistent(small));
}

TEST(ElementTable, TableKeepsItsPagesUntilTheTextIsSetToNull) {
    CXmlDoc doc;
    WideString text = QT("<r>");
    // Enough children to pass the 65536 entries of one page, so the links between siblings cross a
    // page boundary. The count of 70002 adds r and entry 0.
    for (int i = 0; i < 70000; ++i) text += QT("<b/>");
    text += QT("</r>");
    ASSERT_TRUE(doc.SetDocumentText(text.c_str()));
    EXPECT_EQ(doc.usedEntries, 70002);
    const int32_t capacity = doc.elementTable.EntryCapacity();
    EXPECT_GE(capacity, 70002);
    EXPECT_TRUE(IndexIsConsistent(doc));

    EXPECT_TRUE(doc.SetDocumentText(QT("<a/>")));
    EXPECT_EQ(doc.elementTable.EntryCapacity(), capacity) << "a parse starts over in the same pages";
    EXPECT_EQ(doc.usedEntries, 2);

    // Null returns false like a text without elements, but it also gives the pages back and leaves
    // the table as in a new document.
    EXPECT_FALSE(doc.SetDocumentText(nullptr));
    EXPECT_EQ(doc.elementTable.EntryCapacity(), 8);
    EXPECT_EQ(doc.elementTable.PageListCapacity(), 4);
    EXPECT_TRUE(doc.docText.empty());
}

TEST(ElementTable, EmptyTextParsesToNoElementAndNoRecord) {
    CXmlDoc doc;
    // Filled beforehand so that the check below shows the parse clearing an old log.
    doc.resultLog = QT("<old/>");
    EXPECT_FALSE(doc.SetDocumentText(QT("")));
    EXPECT_EQ(doc.usedEntries, 1);
    EXPECT_EQ(doc.resultLog, WideString());
    EXPECT_EQ(doc.EntryAt(0).textLength, 0);
}

}  // namespace
}  // namespace qor
