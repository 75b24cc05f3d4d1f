// SPDX-License-Identifier: MIT
// The node scanner: node kinds, ends, empty-element tags, syntax records.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "common/qor_text.h"
#include "engine/parser.h"

namespace qor {
namespace {

// What one scan leaves behind: the node itself and the scanner's state after it. Comparing the
// state as well shows up two scanners that agree on a node but would go on differently.
struct Scanned {
    int32_t kind;
    int32_t start;
    int32_t length;
    uint32_t nodeFlags;
    // The last name read, with both ends inclusive. A node without a name keeps the token of an
    // earlier one.
    int32_t tokenStart;
    int32_t tokenEnd;
    // Where the next scan begins.
    int32_t scanPos;
    WideString log;
};

// Covers all eight fields. A field added to Scanned has to be added here too, or differences in it
// go unnoticed.
bool operator==(const Scanned& a, const Scanned& b) {
    return a.kind == b.kind && a.start == b.start && a.length == b.length &&
           a.nodeFlags == b.nodeFlags && a.tokenStart == b.tokenStart &&
           a.tokenEnd == b.tokenEnd && a.scanPos == b.scanPos && a.log == b.log;
}

// gtest finds this operator by argument lookup and uses it to print whole vectors of nodes in the
// failure messages below.
std::ostream& operator<<(std::ostream& os, const Scanned& s) {
    return os << "{kind " << s.kind << ", start " << s.start << ", length " << s.length
              << ", flags " << s.nodeFlags << ", token " << s.tokenStart << ".." << s.tokenEnd
              << ", scanPos " << s.scanPos << ", log " << testing::PrintToString(s.log) << "}";
}

// All nodes of a text, as ScanNode (or another scan of that shape) cuts them.
std::vector<Scanned> ScanAll(const WideString& text,
                             int32_t (*scan)(TokenState&, NodeInfo&) = ScanNode) {
    std::vector<Scanned> nodes;
    // Lives across the whole loop, since each scan goes on from the scanPos the last one left.
    TokenState state;
    // Borrowed from the caller's string, which stays alive for the whole call. The scan relies on
    // its closing zero unit.
    state.text = text.c_str();
    NodeInfo node;
    for (;;) {
        // Emptied so that each entry of nodes holds just the records of its own node.
        node.scratchLog.clear();
        const int32_t kind = scan(state, node);
        EXPECT_EQ(kind, node.kind);
        nodes.push_back({kind, node.start, node.length, node.nodeFlags, state.tokenStart,
                         state.tokenEnd, state.scanPos, node.scratchLog});
        // Each node before NODE_END takes at least one unit, so n units give at most n + 1
        // entries. More than that means a scan that no longer moves forward, and the loop ends
        // instead of hanging.
        if (kind == NODE_END || nodes.size() > text.size() + 1) break;
    }
    return nodes;
}

bool IsWhite(WideChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// The node scanner written out unit by unit, one rule after the other, with
// nothing skipped in runs: the engine's scanner must cut every text the same.
Scanned ReferenceScan(const WideChar* text, int32_t from, int32_t tokenStart, int32_t tokenEnd) {
    const int32_t start = from;
    int32_t kind = -1;
    // A view of the literal that ends the node: assigning literals to a
    // string here trips GCC 12's -Wrestrict on its own inlined copy.
    std::basic_string_view<WideChar> term;
    // At 0 or above while a name is being read, else -1.
    int32_t nameStart = -1;
    // The unit before the current one and the one before that, counted from the end of the name.
    WideChar p1 = 0, p2 = 0;
    // The state in bits: 0x1 after <, 0x2 after <!, 0x4 after <!-, 0x8 after <![, 0x10 in leading
    // whitespace, 0x20 inside a document type, 0x40 and 0x80 inside single and double quotes,
    // 0x100 after an = that a quoted value may follow.
    uint32_t bits = 0, flags = 0;
    int32_t scanPos = start;
    WideString log;
    // Captures by reference, so length, flags and log are those at the moment of the return.
    // scanPos therefore has to be set before the call.
    auto result = [&](int32_t k) {
        return Scanned{k, start, scanPos - start, flags, tokenStart, tokenEnd, scanPos, log};
    };
    int32_t p = start;
    for (;; ++p) {
        const WideChar c = text[p];
        if (c == 0) break;
        if (nameStart >= 0) {
            // Only whitespace, a slash or > ends a name, so <a=b> has the name a=b.
            if (!(IsWhite(c) || c == u'/' || c == u'>')) continue;
            tokenStart = nameStart;
            // Inclusive end. In "</>" the name would start at 2 and > is there already, so the
            // token is 2..1, which is empty.
            tokenEnd = p - 1;
            nameStart = -1;
            // Cleared so that in <a/> the slash has no unit before it, which the check for empty
            // tags accepts. The delimiter itself is not skipped: it goes through the rules below.
            p1 = p2 = 0;
        }
        if (!term.empty()) {
            // Inside quotes a > is ordinary. The bits for quotes are set only in start tags,
            // malformed tags and declarations, so in text or comments a quote hides nothing.
            if (c == u'>' && !(bits & 0xC0)) {
                scanPos = p + 1;
                bool ends = true;
                const int32_t L = int32_t(term.size());
                if (L == 1) {
                    // The slash must follow the name, whitespace or a closing quote. In <a x=1/>
                    // the unit before it is 1, so it belongs to the value and the tag counts as
                    // open.
                    if (kind == NODE_START_TAG && p1 == u'/' &&
                        (p2 == 0 || IsWhite(p2) || p2 == u'\'' || p2 == u'"')) {
                        flags |= NODE_EMPTY_TAG;
                    }
                } else {
                    // Compares the units before the > with the terminator without its own >. The
                    // test p > L keeps that look back within the text. For "<!-->" p is 4 and L is
                    // 3, so the opening dashes serve as closing ones, while in "<?>" p and L are
                    // both 2 and the node stays open.
                    ends = p > L && std::basic_string_view<WideChar>(text + p - (L - 1), size_t(L - 1)) ==
                                    term.substr(0, size_t(L - 1));
                }
                if (!ends) continue;
                // Only an inner construct has ended, not the document type around it. Clearing
                // term hands control back to the 0x20 state, which goes on looking for the outer
                // end.
                if (bits & 0x20) {
                    term = {};
                    continue;
                }
                return result(kind);
            }
            // Text and malformed tags stop before a <, even within quotes, and scanPos stays on it
            // so that it opens the next node. Other kinds take it as an ordinary unit.
            if (c == u'<' && (kind == NODE_TEXT || kind == NODE_ERROR)) {
                scanPos = p;
                return result(kind);
            }
            if (kind == NODE_START_TAG || kind == NODE_ERROR) {
                // Only the quote that opened the value closes it, so the other kind may stand
                // inside.
                if (bits & 0xC0) {
                    if ((bits & 0x40) && c == u'\'') bits &= ~0x40u;
                    if ((bits & 0x80) && c == u'"') bits &= ~0x80u;
                } else if (c == u'"' && (bits & 0x100)) {
                    bits = (bits & ~0x100u) | 0x80;
                } else if (c == u'\'' && (bits & 0x100)) {
                    // A quote opens a value only after =. Whitespace keeps 0x100 set and any other
                    // unit clears it. In t== the second = does so too, because p1 is already =,
                    // and a > behind the next quote then ends the tag.
                    bits = (bits & ~0x100u) | 0x40;
                } else if (c == u'=' && p1 != u'=' && !(bits & 0x100)) {
                    bits |= 0x100;
                } else if (!IsWhite(c)) {
                    bits &= ~0x100u;
                }
                // Also done inside quotes, so that the closing quote is in p2 when a slash and >
                // follow.
                p2 = p1;
                p1 = c;
                continue;
            }
            // In a declaration quotes need no = before them. Each kind toggles its own bit and is
            // ignored while the other is open.
            if (kind == NODE_DOCTYPE) {
                if (c == u'"' && !(bits & 0x40)) bits ^= 0x80;
                else if (c == u'\'' && !(bits & 0x80)) bits ^= 0x40;
            }
            continue;
        }
        const WideChar* fault = nullptr;
        // First unit of the node. As term is set only here, after the check for ends, a > that
        // begins a text does not end it.
        if (bits == 0) {
            if (c == u'<') {
                bits |= 0x1;
            } else if (IsWhite(c)) {
                kind = NODE_WHITESPACE;
                bits |= 0x10;
            } else {
                kind = NODE_TEXT;
                term = QT("<");
            }
        } else if (bits & 0x10) {
            if (c == u'<') {
                scanPos = p;
                return result(NODE_WHITESPACE);
            }
            // The whitespace already passed becomes part of the text, since start does not move.
            if (!IsWhite(c)) {
                bits &= ~0x10u;
                kind = NODE_TEXT;
                term = QT("<");
            }
        } else if (bits & 0x1) {
            bits &= ~0x1u;
            // Anything above 0x60 begins a name, so { and non-ASCII units do, but the backquote,
            // which is 0x60, does not.
            if ((c >= u'A' && c <= u'Z') || c == u'_' || c == u':' || c > 0x60) {
                kind = NODE_START_TAG, term = QT(">"), nameStart = p;
            } else if (c == u'/') {
                // The name begins one unit later, as the slash itself is no part of it. The same
                // holds for the question mark below.
                kind = NODE_END_TAG, term = QT(">"), nameStart = p + 1;
            } else if (c == u'!') {
                bits |= 0x2;
            } else if (c == u'?') {
                kind = NODE_PI, term = QT("?>"), nameStart = p + 1;
            } else {
                fault = QT("first_tag_syntax");
            }
        } else if (bits & 0x2) {
            bits &= ~0x2u;
            if (c == u'-') {
                bits |= 0x4;
            } else if (bits & 0x20) {
                if (c == u'E' || c == u'A' || c == u'N') {
                    kind = NODE_DOCTYPE, term = QT(">");
                } else {
                    fault = QT("doctype_tag_syntax");
                }
            } else if (c == u'[') {
                bits |= 0x8;
            } else if (c == u'D') {
                // The single D is enough for a document type. The bit stays set to the end of the
                // node, which marks all that follows as inner.
                bits |= 0x20;
            } else {
                fault = QT("exclamation_tag_syntax");
            }
        } else if (bits & 0x4) {
            bits &= ~0x4u;
            if (c == u'-') kind = NODE_COMMENT, term = QT("-->");
            else fault = QT("comment_tag_syntax");
        } else if (bits & 0x8) {
            // As with the D, only the C is checked. The rest of the opening is passed over in the
            // search for the terminator.
            bits &= ~0x8u;
            if (c == u'C') kind = NODE_CDATA, term = QT("]]>");
            else fault = QT("cdata_section_syntax");
        } else if (bits & 0x20) {
            // Between inner constructs only < and > count. Brackets and quotes are passed over
            // here.
            if (c == u'<') {
                bits |= 0x1;
            } else if (c == u'>') {
                scanPos = p + 1;
                return result(NODE_DOCTYPE);
            }
        }
        // The record gives the start of the node, not the place of the fault. Inside a document
        // type 0x20 is still set, so the next > ends only the faulty part and the node goes on.
        if (fault != nullptr) {
            AppendResult(log, fault, nullptr, 0, start, -1);
            kind = NODE_ERROR;
            term = QT(">");
        }
    }
    // The text ran out before the node ended. Nothing read means NODE_END, and text or whitespace
    // may end this way, but markup turns into NODE_ERROR with a record.
    scanPos = p;
    if (p == start) return Scanned{NODE_END, start, 0, flags, tokenStart, tokenEnd, scanPos, log};
    if (kind == NODE_TEXT || kind == NODE_WHITESPACE) return result(kind);
    const WideChar* type = QT("tag");
    // Asked first, so an unfinished comment inside a document type is reported as document_type.
    // "tag" is left for nodes cut off before their kind was known and for those already malformed.
    if ((bits & 0x20) || kind == NODE_DOCTYPE) type = QT("document_type");
    else if (kind == NODE_START_TAG) type = QT("start_tag");
    else if (kind == NODE_END_TAG) type = QT("end_tag");
    else if (kind == NODE_CDATA) type = QT("cdata_section");
    else if (kind == NODE_PI) type = QT("processing_instruction");
    else if (kind == NODE_COMMENT) type = QT("comment");
    AppendResult(log, QT("unterminated_tag_syntax"), type, RESULT_TYPE, start, -1);
    return result(NODE_ERROR);
}

std::vector<Scanned> ReferenceScanAll(const WideString& text) {
    std::vector<Scanned> nodes;
    // An empty token, 0..-1, until the first name. It is compared with what a fresh TokenState
    // gives in ScanAll, so the two starting values must agree.
    int32_t pos = 0, tokenStart = 0, tokenEnd = -1;
    for (;;) {
        nodes.push_back(ReferenceScan(text.c_str(), pos, tokenStart, tokenEnd));
        const Scanned& s = nodes.back();
        if (s.kind == NODE_END || nodes.size() > text.size() + 1) break;
        // Position and token are handed on by value, in the place of the TokenState that the
        // engine's scanner keeps.
        pos = s.scanPos;
        tokenStart = s.tokenStart;
        tokenEnd = s.tokenEnd;
    }
    return nodes;
}

struct KindRow {
    const WideChar* text;
    int32_t kind;
    int32_t length;
    const char* note;
};

// Looks at the first node of each text only. What follows it, often a single x, y or z, shows that
// the node stops where it should.
TEST(ScanNode, CutsEachKindOfNode) {
    const KindRow rows[] = {
        {QT("<a b='1'>x"), NODE_START_TAG, 9, "start tag"},
        {QT("</a >x"), NODE_END_TAG, 5, "end tag"},
        {QT("text<a>"), NODE_TEXT, 4, "text ends before <"},
        {QT("a>b"), NODE_TEXT, 2, "text ends after >"},
        {QT(">b<"), NODE_TEXT, 2, "a > that begins text does not end it"},
        {QT(" \r\n\t<a>"), NODE_WHITESPACE, 4, "whitespace ends before <"},
        {QT("  x <a>"), NODE_TEXT, 4, "whitespace meeting another unit is text"},
        {QT("  "), NODE_WHITESPACE, 2, "whitespace at the end"},
        {QT("  >b<"), NODE_TEXT, 4, "a > that turns whitespace into text does not end it"},
        {QT("<![CDATA[ <x> ]] ]]>y"), NODE_CDATA, 20, "CDATA ends after ]]>"},
        {QT("<?pi a > b ?>y"), NODE_PI, 13, "processing instruction ends after ?>"},
        {QT("<!-- a > b -- -->y"), NODE_COMMENT, 17, "comment ends after -->"},
        {QT("<!-->y"), NODE_COMMENT, 5, "the terminator may overlap the opening"},
        {QT("<!DOCTYPE r [<!ENTITY e 'v>'>]>y"), NODE_DOCTYPE, 31, "declaration with an inner one"},
        {QT("<!DOCTYPE r [<!-- > --><?p > ?>]>y"), NODE_DOCTYPE, 33, "comments and PIs inside"},
        {QT("<!DOCTYPE r>y"), NODE_DOCTYPE, 12, "without internal subset"},
        {QT("<a t='x>y'/>z"), NODE_START_TAG, 12, "> inside a quoted value"},
        {QT("<a t=\"x>y\">z"), NODE_START_TAG, 11, "> inside a double-quoted value"},
        {QT("<a \"x>y\">z"), NODE_START_TAG, 6, "quotes after no = open no value"},
        {QT("<a t==\"x>y\">"), NODE_START_TAG, 9, "a second = ends the expected value"},
        {QT("<a t = 'x>y'>"), NODE_START_TAG, 13, "whitespace around = keeps it expected"},
        {QT("<a <b>"), NODE_START_TAG, 6, "< in the attribute area is ordinary"},
        {QT("<_a>"), NODE_START_TAG, 4, "_ begins a name"},
        {QT("<:a>"), NODE_START_TAG, 4, ": begins a name"},
        {QT("<{ }>"), NODE_START_TAG, 5, "U+007B and above begin a name"},
        {QT("<\u007F>"), NODE_START_TAG, 3, "so does U+007F"},
        {QT("<`a>"), NODE_ERROR, 4, "U+0060 begins nothing"},
        {QT("<@a>"), NODE_ERROR, 4, "nor does @"},
        {QT("<[a>"), NODE_ERROR, 4, "nor does ["},
        {QT("<1a>x"), NODE_ERROR, 4, "malformed tag ends after >"},
        {QT("<1a<b>"), NODE_ERROR, 3, "malformed tag ends before <"},
        {QT("<1a t='<'>"), NODE_ERROR, 7, "even a < inside quotes"},
        {QT(""), NODE_END, 0, "nothing left"},
    };
    for (const KindRow& row : rows) {
        SCOPED_TRACE(row.note);
        const std::vector<Scanned> nodes = ScanAll(row.text);
        EXPECT_EQ(nodes[0].kind, row.kind);
        EXPECT_EQ(nodes[0].length, row.length);
        // The first node starts at 0, so the next scan position equals its length.
        EXPECT_EQ(nodes[0].scanPos, row.length);
    }
}

// Follows from the two units before the >: a slash, and before it the name's end, whitespace or a
// quote. <a/ > fails because whitespace is the last unit, <a x/> because x precedes the slash.
TEST(ScanNode, MarksEmptyElementTagsByTheUnitBeforeTheSlash) {
    struct Row {
        const WideChar* text;
        bool empty;
    } rows[] = {
        {QT("<a/>"), true},          {QT("<a />"), true},      {QT("<a x='1'/>"), true},
        {QT("<a x=\"1\"/>"), true},  {QT("<a\t/>"), true},     {QT("<a/ >"), false},
        {QT("<a x=1/>"), false},     {QT("<a x/>"), false},    {QT("<a>"), false},
        {QT("<a x='/'>"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(WideString(row.text)));
        const Scanned s = ScanAll(row.text)[0];
        EXPECT_EQ(s.kind, NODE_START_TAG);
        EXPECT_EQ((s.nodeFlags & NODE_EMPTY_TAG) != 0, row.empty);
    }
}

TEST(ScanNode, LeavesTheTagNameAsTheToken) {
    struct Row {
        const WideChar* text;
        const WideChar* name;
    } rows[] = {
        {QT("<abc x='1'>"), QT("abc")}, {QT("<a/>"), QT("a")},    {QT("<a:b.c>"), QT("a:b.c")},
        {QT("</abc >"), QT("abc")},     {QT("</>"), QT("")},      {QT("<a=b>"), QT("a=b")},
        {QT("<?xml v?>"), QT("xml")},   {QT("<\u00E9t\u00E9>"), QT("\u00E9t\u00E9")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(WideString(row.text)));
        const WideString text = row.text;
        const Scanned s = ScanAll(text)[0];
        // tokenEnd is inclusive, hence the + 1. For "</>" this takes 2 - 1 - ... units from
        // position 2: with tokenStart 2 and tokenEnd 1 the length is 0.
        EXPECT_EQ(text.substr(size_t(s.tokenStart), size_t(s.tokenEnd - s.tokenStart + 1)),
                  WideString(row.name));
    }
}

// Two records can come from one node: "<!ELEMENT" is faulty at its E and then also runs out of
// text. The type there is "tag", because the fault had already made the node malformed.
TEST(ScanNode, RecordsSyntaxErrorsInTheScratchLog) {
    struct Row {
        const WideChar* text;
        const WideChar* log;
    } rows[] = {
        {QT("<1>"), QT("<first_tag_syntax offset=\"0\"/>")},
        {QT("< a>"), QT("<first_tag_syntax offset=\"0\"/>")},
        {QT("<!x>"), QT("<exclamation_tag_syntax offset=\"0\"/>")},
        {QT("<!-x>"), QT("<comment_tag_syntax offset=\"0\"/>")},
        {QT("<![x>"), QT("<cdata_section_syntax offset=\"0\"/>")},
        {QT("<!DOCTYPE r [<!x>]>"), QT("<doctype_tag_syntax offset=\"0\"/>")},
        {QT("<a"), QT("<unterminated_tag_syntax type=\"start_tag\" offset=\"0\"/>")},
        {QT("<a x='>"), QT("<unterminated_tag_syntax type=\"start_tag\" offset=\"0\"/>")},
        {QT("</a"), QT("<unterminated_tag_syntax type=\"end_tag\" offset=\"0\"/>")},
        {QT("<![CDATA[x]>"), QT("<unterminated_tag_syntax type=\"cdata_section\" offset=\"0\"/>")},
        {QT("<?pi >"), QT("<unterminated_tag_syntax type=\"processing_instruction\" offset=\"0\"/>")},
        {QT("<?>"), QT("<unterminated_tag_syntax type=\"processing_instruction\" offset=\"0\"/>")},
        {QT("<!-- -- >"), QT("<unterminated_tag_syntax type=\"comment\" offset=\"0\"/>")},
        {QT("<!DOCTYPE r [<a>"), QT("<unterminated_tag_syntax type=\"document_type\" offset=\"0\"/>")},
        {QT("<!ELEMENT"), QT("<exclamation_tag_syntax offset=\"0\"/>"
                             "<unterminated_tag_syntax type=\"tag\" offset=\"0\"/>")},
        {QT("<"), QT("<unterminated_tag_syntax type=\"tag\" offset=\"0\"/>")},
        {QT("<!-"), QT("<unterminated_tag_syntax type=\"tag\" offset=\"0\"/>")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(WideString(row.text)));
        const Scanned s = ScanAll(row.text)[0];
        EXPECT_EQ(s.log, WideString(row.log));
    }
}

TEST(ScanNode, FaultInsideADocumentTypeSkipsToTheNextGreaterThan) {
    // The declaration goes on after the malformed inner tag and ends as a
    // document type node; the record stays in the scratch log.
    std::vector<Scanned> nodes = ScanAll(QT("<!DOCTYPE r [<!x y>]><r/>"));
    // Stops the test before nodes[1] is read if the scan gave fewer nodes.
    ASSERT_GE(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].kind, NODE_DOCTYPE);
    // 13 units up to and including [, 6 for the faulty tag and 2 for ]>.
    EXPECT_EQ(nodes[0].length, 21);
    EXPECT_EQ(nodes[0].log, WideString(QT("<doctype_tag_syntax offset=\"0\"/>")));
    EXPECT_EQ(nodes[1].kind, NODE_START_TAG);
    // A "<" before that ">" ends the whole node as malformed.
    nodes = ScanAll(QT("<!DOCTYPE r [<!x <r/>"));
    EXPECT_EQ(nodes[0].kind, NODE_ERROR);
    // 13 units up to and including [ and 4 for "<!x " before the next <.
    EXPECT_EQ(nodes[0].length, 17);
    EXPECT_EQ(nodes[1].kind, NODE_START_TAG);
}

TEST(ScanNode, StopsAtAZeroUnit) {
    // The explicit length keeps all 8 units, since a string made from the literal alone would end
    // at the zero. The scanner gets only a pointer, so it ends at 4 and the second tag is never
    // read.
    const WideString text(QT("<a>x\0<b>"), 8);
    const std::vector<Scanned> nodes = ScanAll(text);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[1].kind, NODE_TEXT);
    EXPECT_EQ(nodes[1].length, 1);
    EXPECT_EQ(nodes[2].kind, NODE_END);
    EXPECT_EQ(nodes[2].start, 4);
}

// Texts built from the pieces that matter to the scanner, compared node by
// node with the unit-by-unit reference, so that the fast loops keep the
// machine's meaning in every state.
TEST(ScanNode, CutsRandomTextsLikeTheUnitByUnitMachine) {
    // Mostly fragments rather than whole constructs, so that random joins break off or overlap in
    // the middle of each state.
    const WideChar* const pieces[] = {
        QT("<"),   QT(">"),   QT("/"),    QT("/>"),  QT("</"),  QT("<!"),   QT("<!D"), QT("<!E"),
        QT("<!-"), QT("-"),   QT("-->"),  QT("<!["), QT("C"),   QT("]]>"),  QT("]"),   QT("<?"),
        QT("?>"),  QT("?"),   QT("="),    QT("'"),   QT("\""), QT(" "),    QT("\t"), QT("a"),
        QT("x"),   QT("1"),   QT("\u00E9"), QT("A"), QT("N"),  QT("<a"),   QT("<a x="), QT("'/"),
    };
    const size_t pieceCount = sizeof(pieces) / sizeof(pieces[0]);
    uint32_t seed = 12345;
    auto next = [&seed]() {
        // Unsigned arithmetic wraps, which the generator depends on. The next line takes bits 16
        // to 30, because the low bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 50000; ++round) {
        WideString text;
        const uint32_t count = next() % 14;
        for (uint32_t i = 0; i < count; ++i) text += pieces[next() % pieceCount];
        const std::vector<Scanned> expected = ReferenceScanAll(text);
        const std::vector<Scanned> actual = ScanAll(text);
        if (actual != expected) {
            ADD_FAILURE() << "text " << testing::PrintToString(text) << "\nexpected "
                          << testing::PrintToString(expected) << "\nactual "
                          << testing::PrintToString(actual);
            // One text is enough to find the cause, so the first mismatch ends the test instead of
            // flooding the output.
            return;
        }
    }
}

// The fast path for the common nodes takes a node only when it cuts it as
// the machine does, and leaves every other node to the machine untouched.
TEST(ScanNode, CutsCommonNodesByTheFastPathAsTheMachineDoes) {
    // Leans towards plain tags, whitespace and text, which the fast path is meant for, mixed with
    // units that force it to give a node up.
    const WideChar* const pieces[] = {
        QT("<a"),  QT("</a"), QT(">"),  QT("/>"), QT(" "),   QT("\r\n"), QT("x"),  QT("="),
        QT("'"),   QT("\""), QT("<"),  QT("/"),  QT("<!--"), QT("-->"), QT("<?"), QT("<!D"),
        QT("b='>'"), QT("\u00E9"), QT("<:"), QT("<_"),
    };
    const size_t pieceCount = sizeof(pieces) / sizeof(pieces[0]);
    uint32_t seed = 777;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 30000; ++round) {
        WideString text;
        const uint32_t count = next() % 12;
        for (uint32_t i = 0; i < count; ++i) text += pieces[next() % pieceCount];
        // Runs the machine alone. The call after it uses the default, ScanNode, with the fast path
        // in front.
        const std::vector<Scanned> machine = ScanAll(text, ScanNodeByMachine);
        const std::vector<Scanned> fast = ScanAll(text);
        // Token, flags and log are compared too, so a fast path that changed some state before
        // giving up would show here.
        if (fast != machine) {
            ADD_FAILURE() << "text " << testing::PrintToString(text) << "\nmachine "
                          << testing::PrintToString(machine) << "\nwith the fast path "
                          << testing::PrintToString(fast);
            return;
        }
    }
}

}  // namespace
}  // namespace qor
