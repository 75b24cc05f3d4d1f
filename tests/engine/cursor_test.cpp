// SPDX-License-Identifier: MIT
// The cursor over the element index and name patterns.
#include <gtest/gtest.h>

#include "common/qor_text.h"
#include "engine/xml_doc.h"
#include "index_check.h"

namespace qor {
namespace {

// Snapshot of the four cursor fields, so one comparison covers the whole state and a step that
// must fail is shown to leave every field alone. The expected values below are brace lists in this
// order, so reordering the fields would silently change their meaning.
struct Cursor {
    int32_t parent, current, child, kind;
};

Cursor CursorOf(const CXmlDoc& doc) {
    return {doc.parentIndex, doc.currentIndex, doc.childIndex, doc.nodeKind};
}

bool operator==(const Cursor& a, const Cursor& b) {
    return a.parent == b.parent && a.current == b.current && a.child == b.child && a.kind == b.kind;
}

// googletest prints a failed comparison through this operator; without it the message would show
// only the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Cursor& c) {
    return os << "{parent " << c.parent << ", current " << c.current << ", child " << c.child
              << ", kind " << c.kind << "}";
}

// a = 1, b = 2, c = 3, d = 4
const WideChar* const ABCD = QT("<a>\r\n<b/>\r\n<c></c>\r\n<d x='1'/>\r\n</a>");

TEST(Cursor, WalksChildrenAndStepsInAndOut) {
    CXmlDoc doc;
    ASSERT_TRUE(doc.SetDocumentText(ABCD));
    ASSERT_TRUE(IndexIsConsistent(doc));
    EXPECT_EQ(CursorOf(doc), (Cursor{0, 0, 0, 0}));
    // From the all-zero state the search starts at the first top-level element.
    ASSERT_TRUE(doc.FindNextElement(nullptr));
    EXPECT_EQ(CursorOf(doc), (Cursor{0, 1, 0, 1})) << "on a";
    doc.ResetChildCursor();
    ASSERT_TRUE(doc.FindChildElement(nullptr));
    EXPECT_EQ(CursorOf(doc), (Cursor{0, 1, 2, 1})) << "child b found";
    // Entering shifts the indices up one level: current 1 becomes the parent, found child 2
    // becomes current, and the child slot goes back to 0.
    doc.EnterElement();
    EXPECT_EQ(CursorOf(doc), (Cursor{1, 2, 0, 1})) << "b current";
    ASSERT_TRUE(doc.FindNextElement(nullptr));
    EXPECT_EQ(CursorOf(doc), (Cursor{1, 3, 0, 1})) << "c current";
    // An empty pattern matches the next element whatever its name, just as null does.
    ASSERT_TRUE(doc.FindNextElement(QT("")));
    EXPECT_EQ(CursorOf(doc), (Cursor{1, 4, 0, 1})) << "d current";
    EXPECT_FALSE(doc.FindNextElement(nullptr));
    EXPECT_EQ(CursorOf(doc), (Cursor{1, 4, 0, 1})) << "d still current";
    // Leaving is the reverse shift: parent 1 becomes current and d, entry 4, becomes the found
    // child. A further child search therefore goes on after d instead of starting over at b.
    doc.LeaveElement();
    EXPECT_EQ(CursorOf(doc), (Cursor{0, 1, 4, 1})) << "a current, child on d";
    doc.LeaveElement();
    EXPECT_EQ(CursorOf(doc), (Cursor{0, 1, 4, 1})) << "at the top level nothing changes";
    EXPECT_FALSE(doc.FindChildElement(nullptr)) << "no child after d";
    EXPECT_EQ(CursorOf(doc), (Cursor{0, 1, 4, 1}));
}

TEST(Cursor, FirstChildNamesTheLastAndTheOthersTheirPredecessor) {
    CXmlDoc doc;
    ASSERT_TRUE(doc.SetDocumentText(ABCD));
    // The backward links form a ring: b, the first child, points to d, the last, so the last child
    // is one step from the parent's firstChild. The forward links do not wrap.
    EXPECT_EQ(doc.EntryAt(2).prevSibling, 4);
    EXPECT_EQ(doc.EntryAt(3).prevSibling, 2);
    EXPECT_EQ(doc.EntryAt(4).prevSibling, 3);
    // The flag is what tells the wrapped link of a first child from a true predecessor, so code
    // walking backwards has to stop on it.
    EXPECT_EQ(doc.EntryAt(2).flags, uint32_t(ENTRY_FIRST_CHILD));
    EXPECT_EQ(doc.EntryAt(3).flags, 0u);
    EXPECT_EQ(doc.EntryAt(1).prevSibling, 1) << "an only child names itself";
}

TEST(Cursor, FindChildElementFromNowhereStartsAtTheFirstTopLevelElement) {
    CXmlDoc doc;
    ASSERT_TRUE(doc.SetDocumentText(ABCD));
    // With nothing current, the call first makes a current and then finds b inside it, moving two
    // indices at once.
    ASSERT_TRUE(doc.FindChildElement(nullptr));
    EXPECT_EQ(CursorOf(doc), (Cursor{0, 1, 2, 1}));
    // The search resumes after the found child b and passes over c, whose name does not match.
    ASSERT_TRUE(doc.FindChildElement(QT("d")));
    EXPECT_EQ(CursorOf(doc), (Cursor{0, 1, 4, 1}));
}

TEST(Cursor, StepsWithoutAnElementChangeNothing) {
    CXmlDoc doc;
    ASSERT_TRUE(doc.SetDocumentText(ABCD));
    doc.EnterElement();
    EXPECT_EQ(CursorOf(doc), (Cursor{0, 0, 0, 0}));
    doc.LeaveElement();
    EXPECT_EQ(CursorOf(doc), (Cursor{0, 0, 0, 0}));
    EXPECT_FALSE(doc.FindNextElement(QT("zz")));
    EXPECT_EQ(CursorOf(doc), (Cursor{0, 0, 0, 0}));
    // Entering an element without a found child leaves the cursor on nothing.
    ASSERT_TRUE(doc.FindNextElement(nullptr));
    doc.EnterElement();
    EXPECT_EQ(CursorOf(doc), (Cursor{1, 0, 0, 0}));
    // With current at 0 there is nothing to enter, so parent 1 is kept and the level does not
    // change a second time.
    doc.EnterElement();
    EXPECT_EQ(CursorOf(doc), (Cursor{1, 0, 0, 0}));
    // Current 0 under parent 1 means before its first child, so the search tests b, rejects it and
    // stops on c, entry 3.
    ASSERT_TRUE(doc.FindNextElement(QT("c")));
    EXPECT_EQ(CursorOf(doc), (Cursor{1, 3, 0, 1}));
    doc.ResetCursor();
    EXPECT_EQ(CursorOf(doc), (Cursor{0, 0, 0, 0}));
}

TEST(Cursor, NamePatternsCompareTheFirstStepsName) {
    // p = 1, bb = 2, b with attribute = 3, b = 4, "b c" cannot be a name
    CXmlDoc doc;
    ASSERT_TRUE(doc.SetDocumentText(QT("<p><bb/><b x=\"1\"/><b/><c\td='1'/></p>")));
    // A found value of 0 means no match; entry 0 is the document itself and can never be a
    // sibling. Bad patterns and unmatched names give the same result.
    struct Row {
        const WideChar* pattern;
        int32_t found;
        const char* note;
    } rows[] = {
        {QT("b"), 3, "skips bb, finds a b that carries an attribute"},
        {QT("/b"), 0, "absolute"},
        {QT("//b"), 0, "absolute"},
        {QT("b["), 0, "a predicate must end with ]"},
        {QT("b[2]"), 3, "an index does not narrow the match"},
        {QT("b[0]"), 3, "any characters up to ] are a predicate"},
        {QT("b[@x]"), 3, "attribute predicate"},
        {QT("b[@x='1']"), 3, "quoted value"},
        {QT("b[@x=\"a]b\"]"), 3, "a ] inside a quoted value"},
        {QT("b[@x=1 2]"), 3, "an unquoted value runs to the ]"},
        {QT("b[@x='1]"), 0, "unclosed quote"},
        {QT("b[1][2]"), 0, "one predicate only"},
        {QT("b[1]x"), 0, "nothing may follow a predicate but /"},
        {QT("b/q"), 3, "later steps do not narrow the match"},
        {QT("b/@x"), 3, "an attribute step after /"},
        {QT("b/@x/y"), 0, "an attribute step must end the pattern"},
        {QT("@x/b"), 0, "the first step is a name: no element @x"},
        {QT("b/"), 0, "a pattern must not end with /"},
        {QT("b]"), 0, "a stray ]"},
        {QT("b c"), 0, "a space ends the name, then nothing fits"},
        {QT("b=1"), 0, "an = after the name"},
        {QT("bb"), 2, "the full name"},
        {QT("c"), 5, "an element name ends at whitespace"},
        {QT("p"), 0, "not a child of p"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // The arguments are the parent and the sibling to start after, with 0 for the start of the
        // list. The cursor plays no part, so the rows do not affect each other.
        EXPECT_EQ(doc.MatchSibling(1, 0, row.pattern), row.found)
            << testing::PrintToString(WideString(row.pattern));
    }
    // The cursor from before the first child of p.
    ASSERT_TRUE(doc.FindNextElement(nullptr));
    ASSERT_TRUE(doc.FindChildElement(QT("b")));
    EXPECT_EQ(doc.childIndex, 3);
    ASSERT_TRUE(doc.FindChildElement(QT("b")));
    EXPECT_EQ(doc.childIndex, 4) << "the next b after the one found";
    // Entry 4 is the last b, and the failed search leaves the child index there instead of
    // clearing it.
    EXPECT_FALSE(doc.FindChildElement(QT("b")));
    EXPECT_EQ(doc.childIndex, 4);
}

TEST(Cursor, ElementNamesAreReadLikeTheReaderReadsThem) {
    CXmlDoc doc;
    doc.SetDocumentText(QT("<r><x:y/><\u00E9t\u00E9 a='1'/><n>t</n></r>"));
    ASSERT_TRUE(IndexIsConsistent(doc));
    EXPECT_EQ(doc.MatchSibling(1, 0, QT("x:y")), 2);
    EXPECT_EQ(doc.MatchSibling(1, 0, QT("\u00E9t\u00E9")), 3);
    EXPECT_EQ(doc.MatchSibling(1, 0, QT("\u00C9t\u00E9")), 0) << "names compare exactly";
    // Starting after entry 2 passes over entry 3 and reaches n at 4; starting after 4, the last
    // child, finds nothing.
    EXPECT_EQ(doc.MatchSibling(1, 2, QT("n")), 4);
    EXPECT_EQ(doc.MatchSibling(1, 4, QT("n")), 0);
}

}  // namespace
}  // namespace qor
