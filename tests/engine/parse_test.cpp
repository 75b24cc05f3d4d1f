// SPDX-License-Identifier: MIT
// The element-level parse: links, depths, wide fields, deep nesting, and
// agreement with the direct algorithm on random documents.
#include <gtest/gtest.h>

#include <thread>
#if !defined(_WIN32)
#include <pthread.h>
#endif

#include "common/qor_text.h"
#include "engine/parser.h"
#include "engine/xml_doc.h"
#include "index_check.h"

namespace qor {
namespace {

TEST(Parse, DepthIsTheNestingLevelOfTheStartTag) {
    CXmlDoc doc;
    ASSERT_TRUE(doc.SetDocumentText(QT("<?xml version=\"1.0\"?>\r\n<a><b><c/></b><d/></a>\r\n")));
    ASSERT_TRUE(IndexIsConsistent(doc));
    ASSERT_EQ(doc.usedEntries, 5);
    EXPECT_EQ(doc.EntryAt(1).depth, 0);
    EXPECT_EQ(doc.EntryAt(2).depth, 1);
    EXPECT_EQ(doc.EntryAt(3).depth, 2);
    // The level has to come back down after c: d is a child of a again, although it follows an
    // element two levels deep.
    EXPECT_EQ(doc.EntryAt(4).depth, 1);
    // The declaration takes 21 units and the line break 2, so a starts at 23. Entry 0 covers the
    // whole text, with the declaration and the last line break, which lie outside a.
    EXPECT_EQ(doc.EntryAt(1).textStart, 23);
    EXPECT_EQ(doc.EntryAt(0).textLength, int32_t(doc.docText.size()));
}

TEST(Parse, TagLengthsBeyondNarrowFieldsStayExact) {
    // A start tag of more than 2^22 units and an end tag of more than 2^10.
    const WideString name(2000, u'n');
    const WideString value(5000000, u'v');
    const WideString text = QT("<r><") + name + QT(" x=\"") + value + QT("\"></") + name +
                            QT("><z/></r>");
    CXmlDoc doc;
    ASSERT_TRUE(doc.SetDocumentText(text.c_str()));
    ASSERT_TRUE(IndexIsConsistent(doc));
    const ElementEntry& e = doc.EntryAt(2);
    // Besides the name and the value, the start tag has 7 units: "<", then a space, x, = and the
    // opening quote, then the closing quote and ">". The end tag adds 3 to the name.
    EXPECT_EQ(e.startTagLength, 2000 + 5000000 + 7);
    EXPECT_EQ(e.endTagLength, 2003);
    EXPECT_EQ(e.textLength, e.startTagLength + e.endTagLength);
    // The element before z starts at 3, right after <r>, so z starts where that element's text
    // ends. A tag length cut to fewer bits would show here as well.
    EXPECT_EQ(doc.EntryAt(3).textStart, 3 + e.textLength);
    EXPECT_EQ(doc.EntryAt(3).depth, 1);
}

// Runs `body` on a thread with a small stack where threads can be given one,
// so that a parse recursing per level would overflow it.
void OnSmallStack(void (*body)()) {
#if defined(_WIN32)
    // std::thread has no setting for the stack size, so here the body runs on the default stack.
    std::thread(body).join();
#else
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 256 KiB over the 200000 levels used below is little more than one byte per level, so any
    // recursion per level runs out of stack.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    struct Task {
        void (*body)();
    } task{body};
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes,
    // so the body has to travel through the void pointer.
    auto run = [](void* arg) -> void* {
        static_cast<Task*>(arg)->body();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, &task), 0);
    // The new thread reads task from this function's stack, so the function must not return before
    // the thread has ended.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
#endif
}

// Above 65535, and so is half of it, so a depth kept in 16 bits would wrap.
constexpr int DEEP = 200000;

TEST(Parse, DeepNestingParsesWithoutStackGrowth) {
    OnSmallStack([] {
        WideString text;
        for (int i = 0; i < DEEP; ++i) text += QT("<a>");
        for (int i = 0; i < DEEP; ++i) text += QT("</a>");
        CXmlDoc doc;
        EXPECT_TRUE(doc.SetDocumentText(text.c_str()));
        EXPECT_EQ(doc.usedEntries, DEEP + 1);
        // Entries are numbered from 1 in the order of their start tags and depths count from 0, so
        // the innermost element is entry DEEP at depth DEEP - 1.
        EXPECT_EQ(doc.EntryAt(DEEP).depth, DEEP - 1) << "depths beyond 65535 stay exact";
        EXPECT_EQ(doc.EntryAt(1).textLength, int32_t(text.size()));
        EXPECT_TRUE(IndexIsConsistent(doc));
    });
}

// The k-th element to close has k - 1 elements gathered under it. Setting the parent of each one
// again at every level would take about 200000 * 200000 / 2 = 2 * 10^10 steps.
TEST(Parse, DeepUnendedNestingClosesInLinearTime) {
    OnSmallStack([] {
        // Every element is unended; each gives its content up in turn, so
        // all of them end as top-level siblings.
        WideString text;
        for (int i = 0; i < DEEP; ++i) text += QT("<a>");
        CXmlDoc doc;
        EXPECT_FALSE(doc.SetDocumentText(text.c_str()));
        EXPECT_TRUE(IndexIsConsistent(doc));
        EXPECT_EQ(doc.EntryAt(DEEP).parent, 0);
        // The first top-level element names the last one, so this shows that the chain reaches
        // from the first entry to the innermost element.
        EXPECT_EQ(doc.EntryAt(doc.EntryAt(0).firstChild).prevSibling, DEEP);
        // One record for each unended element would make 200000 of them, far more than this bound
        // lets through.
        EXPECT_LE(doc.resultLog.size(), 1000u + 100u) << "the log stops near its limit";
    });
}

TEST(Parse, ManyLoneEndTagsInADeepDocumentStayLinear) {
    struct Row {
        const WideChar* lone;
        const char* note;
    } rows[] = {
        {QT("</x>"), "a name no level has"},
        // Names differing only in case compare unequal, and must not cost a
        // look at every open level either.
        {QT("</A>"), "the open name in other letter case"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        WideString text;
        for (int i = 0; i < DEEP / 2; ++i) text += QT("<a>");
        // A lone end tag closes nothing, so each of these 100000 tags meets all 100000 open
        // levels. Comparing every pair would take 10^10 name checks.
        for (int i = 0; i < DEEP / 2; ++i) text += row.lone;
        for (int i = 0; i < DEEP / 2; ++i) text += QT("</a>");
        CXmlDoc doc;
        EXPECT_FALSE(doc.SetDocumentText(text.c_str()));
        EXPECT_TRUE(IndexIsConsistent(doc));
        // Entry 1 spans all the text, the lone end tags included, since they lie between its start
        // tag and its own end tag.
        EXPECT_EQ(doc.EntryAt(1).textLength, int32_t(text.size())) << "the a's still close";
        EXPECT_EQ(doc.EntryAt(1).flags & ENTRY_UNENDED, 0u);
    }
}

// ParseElements and the end of ParseDocument written out directly: a walk
// over the open levels for every end tag and parents set level by level.
struct ReferenceResult {
    std::vector<ElementEntry> entries;
    WideString log;
};

// A slow but plain model of the parse, to compare the fast one with. It takes its nodes from
// ScanNode, so the comparison is about links, closing and the log, not about how tags are read.
// Run does not reset the fields, so each text needs a new object.
class CReferenceParse {
public:
    ReferenceResult Run(const WideString& text, uint32_t flags) {
        result.entries.assign(1, ElementEntry{});
        TokenState state;
        state.text = text.c_str();
        state.scanFlags = flags;
        // The node lives across the whole loop because its scratch log has to: records left by a
        // declaration that ended well wait there until the next error node brings them into the
        // log.
        NodeInfo node;
        int32_t first = 0;
        for (;;) {
            const int32_t kind = ScanNode(state, node);
            if (kind == NODE_START_TAG) {
                const int32_t d = int32_t(result.entries.size());
                result.entries.push_back(ElementEntry{});
                if (first == 0) first = d;
                // Link has to run before cur moves to the new element, and depth is taken before
                // open is raised. For "<a><b>" a gets parent 0 and depth 0, b gets parent 1 and
                // depth 1.
                Link(d);
                E(d).depth = open;
                E(d).textStart = node.start;
                E(d).startTagLength = node.length;
                if (node.nodeFlags & NODE_EMPTY_TAG) {
                    E(d).textLength = node.length;
                } else {
                    cur = d;
                    ++open;
                    // The stack is indexed by level, with index 0 unused. The resize also drops
                    // names left over from deeper levels that have closed since.
                    stack.resize(size_t(open) + 1);
                    stack[size_t(open)] = TokenText(state);
                }
            } else if (kind == NODE_END_TAG) {
                End(state, node);
            } else if (kind == NODE_ERROR) {
                E(0).flags |= DOC_ILL_FORMED;
                result.log += node.scratchLog;
                // Without the clear, the next error would write these records to the log a second
                // time.
                node.scratchLog.clear();
            } else if (kind == NODE_END) {
                // Every level still open ends here. This has to come before the check for a second
                // top-level element, because closing an unended root turns its children into its
                // siblings.
                if (open > 0) Unended(0, int32_t(text.size()));
                break;
            }
        }
        if (!text.empty()) {
            E(0).textLength = int32_t(text.size());
            if (first == 0) {
                AppendResult(result.log, QT("no_root_element"), nullptr, 0, -1, -1);
            } else {
                E(0).firstChild = first;
                if (E(first).nextSibling != 0) {
                    AppendResult(result.log, QT("root_has_sibling"), nullptr, 0, -1, -1);
                }
            }
        }
        return result;
    }

private:
    ElementEntry& E(int32_t i) { return result.entries[size_t(i)]; }

    void Link(int32_t d) {
        E(d).parent = cur;
        if (E(cur).firstChild != 0) {
            // The first child's prevSibling gives the last child without a walk along the chain.
            // With one child, f and l are the same entry: adding 2 after 1 sets next of 1 to 2,
            // prev of 2 to 1 and then prev of 1 to 2. The last child must be read before that
            // final step overwrites it.
            const int32_t f = E(cur).firstChild;
            const int32_t l = E(f).prevSibling;
            E(l).nextSibling = d;
            E(d).prevSibling = l;
            E(f).prevSibling = d;
        } else {
            E(cur).firstChild = d;
            E(d).prevSibling = d;
            E(d).flags = ENTRY_FIRST_CHILD;
        }
    }

    void End(const TokenState& state, const NodeInfo& node) {
        const WideString token = TokenText(state);
        const int32_t n = int32_t(token.size());
        int32_t e = cur;
        // The level and the entry move outwards together: the parent of an open element is the
        // element open one level up, so e always belongs to stack[k].
        for (int32_t k = open; k >= 1; --k, e = E(e).parent) {
            const WideString& name = stack[size_t(k)];
            if (name.size() < token.size()) continue;
            const bool same = (state.scanFlags & SCAN_NOCASE)
                                  ? CompareNoCase(name.c_str(), token.c_str(), n) == 0
                                  : name.compare(0, token.size(), token) == 0;
            // The end tag's name only has to match the start of the open name, and the next unit
            // decides. For "a" against "a[1]" it is "[", which ends a name; against "a:b" it is
            // ":", which does not. An empty name is tested on the first unit of the open name and
            // so matches nothing.
            if (!same || !IsRequestNameEnd(name.c_str()[n])) continue;
            E(e).textLength = node.start + node.length - E(e).textStart;
            E(e).endTagLength = node.length;
            // Elements inside the matched one end first, while cur and open still point at the
            // innermost; only then do the two step out past the matched level.
            if (k < open) Unended(k, state.tokenStart - 1);
            cur = E(e).parent;
            open = k - 1;
            return;
        }
        E(0).flags |= DOC_ILL_FORMED;
        AppendResult(result.log, QT("lone_end_tag"), token.c_str(), 0, node.start, -1);
    }

    void Unended(int32_t level, int32_t offset2) {
        E(0).flags |= DOC_ILL_FORMED;
        for (int32_t j = open; j > level; --j) {
            const int32_t u = cur;
            const int32_t p = E(u).parent;
            E(u).endTagLength = 0;
            E(u).flags |= ENTRY_UNENDED;
            E(u).textLength = E(u).startTagLength;
            const int32_t c1 = E(u).firstChild;
            E(u).firstChild = 0;
            if (c1 != 0) {
                // The last child is found by the walk that sets the new parents, since c1's own
                // link to it is overwritten below.
                int32_t cm = c1;
                for (int32_t c = c1; c != 0; c = E(c).nextSibling) {
                    E(c).parent = p;
                    cm = c;
                }
                // As the innermost open element, u is the last child of p, so its children can be
                // hung on behind it and text order is kept. The first child of p then gets cm as
                // its last sibling; if u is that first child, its own link is set.
                E(u).nextSibling = c1;
                E(c1).prevSibling = u;
                E(E(p).firstChild).prevSibling = cm;
                E(c1).flags &= ~uint32_t(ENTRY_FIRST_CHILD);
            }
            AppendResult(result.log, QT("unended_start_tag"), stack[size_t(j)].c_str(), 0,
                         E(u).textStart, offset2);
            cur = p;
            open = j - 1;
        }
    }

    ReferenceResult result;
    // The one empty name fills index 0, so that a level can be used as an index directly.
    std::vector<WideString> stack{WideString()};
    int32_t cur = 0;
    int32_t open = 0;
};

testing::AssertionResult SameIndex(const CXmlDoc& doc, const ReferenceResult& expected) {
    // The counts are compared first, so that the loop below stays inside both lists.
    if (size_t(doc.usedEntries) != expected.entries.size()) {
        return testing::AssertionFailure() << "usedEntries " << doc.usedEntries << " instead of "
                                           << expected.entries.size();
    }
    for (int32_t i = 0; i < doc.usedEntries; ++i) {
        const ElementEntry& a = doc.EntryAt(i);
        const ElementEntry& b = expected.entries[size_t(i)];
        if (a.textStart != b.textStart || a.textLength != b.textLength ||
            a.startTagLength != b.startTagLength || a.endTagLength != b.endTagLength ||
            a.depth != b.depth || a.flags != b.flags || a.parent != b.parent ||
            a.firstChild != b.firstChild || a.nextSibling != b.nextSibling ||
            a.prevSibling != b.prevSibling) {
            return testing::AssertionFailure() << "entry " << i << " differs";
        }
    }
    if (doc.resultLog != expected.log) {
        return testing::AssertionFailure() << "log " << testing::PrintToString(doc.resultLog)
                                           << " instead of " << testing::PrintToString(expected.log);
    }
    return testing::AssertionSuccess();
}

// Deeper than the parse's threshold for indexing the open names.
constexpr int OPEN_DEPTH_FOR_TEST = 70;

TEST(Parse, ParsesRandomDocumentsLikeTheDirectAlgorithm) {
    const WideChar* const pieces[] = {
        QT("<a>"),    QT("<b>"),     QT("<ab>"),   QT("<A>"),      QT("<a=1>"),  QT("<a[x]>"),
        QT("</a>"),   QT("</b>"),    QT("</ab>"),  QT("</A>"),     QT("</a=>"),  QT("</a[x]>"),
        QT("</>"),    QT("</q>"),    QT("<a/>"),   QT("<b x='1'/>"), QT("t"),  QT("<1>"),
        QT("<!--c-->"), QT(" "),     QT("<a x=1/>"), QT("</a"),
    };
    const size_t pieceCount = sizeof(pieces) / sizeof(pieces[0]);
    uint32_t seed = 4321;
    // The product wraps as unsigned arithmetic does, and the fixed seed makes every run build the
    // same texts. Bits 16 to 30 are used, giving 0 to 32767.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 3000; ++round) {
        WideString text;
        // A deep prefix now and then, so that lone end tags meet many levels.
        if (next() % 3 == 0) {
            // No piece closes a d, so an </a> after this prefix has to end the d above it as
            // unended, and </q> has to fail against all 70 levels.
            for (int i = 0; i < OPEN_DEPTH_FOR_TEST; ++i) text += (i % 2) ? QT("<d>") : QT("<a>");
        }
        const uint32_t count = next() % 60;
        for (uint32_t i = 0; i < count; ++i) text += pieces[next() % pieceCount];
        // One round in four ignores letter case, so that </A> can close <a>, which it cannot in
        // the other rounds.
        const uint32_t flags = (round % 4 == 3) ? uint32_t(SCAN_NOCASE) : 0u;
        CXmlDoc doc;
        doc.docFlags = flags;
        // The result is not checked, because a random text may be well-formed or not; the index
        // and the log are what is compared.
        doc.SetDocumentText(text.c_str());
        const ReferenceResult expected = CReferenceParse().Run(text, flags);
        const testing::AssertionResult same = SameIndex(doc, expected);
        if (!same) {
            ADD_FAILURE() << same.message() << "\ntext " << testing::PrintToString(text);
            // Stops at the first difference, with the text that caused it printed, instead of
            // filling the output with further rounds.
            return;
        }
        ASSERT_TRUE(IndexIsConsistent(doc)) << testing::PrintToString(text);
    }
}

}  // namespace
}  // namespace qor
