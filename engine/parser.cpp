// SPDX-License-Identifier: MIT
#include "engine/parser.h"

#include <memory>
#include <utility>
#include <vector>

#include "engine/xml_doc.h"

namespace qor {

namespace {

// What ScanNode knows about the node so far, beyond its kind.
enum : uint32_t {
    SCANNER_TAG_OPEN = 0x1,         // the unit before was the '<' of a tag
    SCANNER_BANG = 0x2,             // after "<!"
    SCANNER_BANG_DASH = 0x4,        // after "<!-"
    SCANNER_BANG_BRACKET = 0x8,     // after "<!["
    SCANNER_LEADING_SPACE = 0x10,   // in the whitespace that begins the node
    SCANNER_IN_DOCTYPE = 0x20,      // inside a document type declaration
    SCANNER_IN_APOSTROPHES = 0x40,  // inside a value quoted with apostrophes
    SCANNER_IN_QUOTES = 0x80,       // inside a value quoted with quotation marks
    SCANNER_VALUE_EXPECTED = 0x100, // an "=" was seen
    SCANNER_QUOTED = SCANNER_IN_APOSTROPHES | SCANNER_IN_QUOTES,
};

// ASCII character classes of the scanner's hot loops; every unit above
// U+007F is a name-start and a plain unit and nothing else.
enum : uint8_t {
    CLASS_SPACE = 0x1,       // space, tab, LF, CR
    CLASS_NAME_END = 0x2,    // zero, whitespace, "/", ">": ends a tag name
    CLASS_TEXT_STOP = 0x4,   // zero, "<", ">": ends a run of text
    CLASS_NAME_START = 0x8,  // "A"-"Z", "_", ":", U+0061 and above
    CLASS_TAG_PLAIN = 0x10,  // no meaning in an attribute area: all but zero,
                             // whitespace, "=", quotes, "<", ">"
};

struct CharClassTable {
    uint8_t classes[128];
};

constexpr CharClassTable MakeCharClasses() {
    CharClassTable t{};
    for (int c = 0; c < 128; ++c) {
        const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
        uint8_t k = 0;
        if (space) k |= CLASS_SPACE;
        if (c == 0 || space || c == '/' || c == '>') k |= CLASS_NAME_END;
        if (c == 0 || c == '<' || c == '>') k |= CLASS_TEXT_STOP;
        if ((c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x61) k |= CLASS_NAME_START;
        if (!(c == 0 || space || c == '=' || c == '"' || c == '\'' || c == '<' || c == '>')) {
            k |= CLASS_TAG_PLAIN;
        }
        t.classes[c] = k;
    }
    return t;
}

constexpr CharClassTable CharClasses = MakeCharClasses();

// Every unit the classes below single out lies at or below ">" (U+003E), so
// one comparison settles the letters and all non-ASCII units.
inline bool IsClass(WideChar c, uint8_t mask) {
    return c <= u'>' && (CharClasses.classes[c] & mask) != 0;
}

inline bool IsSpace(WideChar c) { return IsClass(c, CLASS_SPACE); }
inline bool IsNameEnd(WideChar c) { return IsClass(c, CLASS_NAME_END); }
inline bool IsTextStop(WideChar c) { return IsClass(c, CLASS_TEXT_STOP); }
inline bool IsTagPlain(WideChar c) { return c > u'>' || (CharClasses.classes[c] & CLASS_TAG_PLAIN); }

inline bool IsNameStart(WideChar c) {
    return c >= 0x80 || (CharClasses.classes[c] & CLASS_NAME_START) != 0;
}

struct Terminator {
    const WideChar* text;
    int32_t length;
};

const Terminator TERM_GREATER = {QOR_TEXT(">"), 1};
const Terminator TERM_LESS = {QOR_TEXT("<"), 1};
const Terminator TERM_PI = {QOR_TEXT("?>"), 2};
const Terminator TERM_COMMENT = {QOR_TEXT("-->"), 3};
const Terminator TERM_CDATA = {QOR_TEXT("]]>"), 3};

// The attribute area of a start tag or a malformed tag, from pos up to the
// first '>' outside quotes, the end of the text, or (malformed tags only) a
// '<'. It tracks what the state machine tracks there: whether a value is
// expected or quoted, and the last two units seen. A '>' inside a quoted
// value does not end the tag.
struct CTagBodyScan {
    const WideChar* text;
    int32_t pos;
    uint32_t scannerFlags;
    WideChar last;    // the last unit seen since the tag's name ended
    WideChar before;  // the one before it

    void Run(bool malformed) {
        for (;;) {
            const WideChar c = text[pos];
            if (scannerFlags & SCANNER_QUOTED) {
                PassQuotedValue(malformed);
                if (text[pos] == 0 || text[pos] == u'<') return;
                scannerFlags &= ~uint32_t(SCANNER_QUOTED);
            } else if (IsTagPlain(c)) {
                // Names and unquoted values: each unit ends an expected value.
                int32_t runEnd = pos + 1;
                while (IsTagPlain(text[runEnd])) ++runEnd;
                scannerFlags &= ~uint32_t(SCANNER_VALUE_EXPECTED);
                PassRun(runEnd);
                continue;
            } else if (c == 0 || c == u'>' || (c == u'<' && malformed)) {
                return;
            } else {
                TakeMarkupUnit(c);
            }
            before = last;
            last = text[pos];
            ++pos;
        }
    }

    // Up to the closing quote (not past it), the end of the text, or in a
    // malformed tag a '<'.
    void PassQuotedValue(bool malformed) {
        const WideChar quote = (scannerFlags & SCANNER_IN_APOSTROPHES) ? u'\'' : u'"';
        int32_t runEnd = pos;
        if (malformed) {
            while (text[runEnd] != 0 && text[runEnd] != quote && text[runEnd] != u'<') ++runEnd;
        } else {
            while (text[runEnd] != 0 && text[runEnd] != quote) ++runEnd;
        }
        PassRun(runEnd);
    }

    // A quote, "=" or whitespace: a quote after "=" opens a value, an "=" not
    // after another one expects a value, anything else ends the expectation.
    void TakeMarkupUnit(WideChar c) {
        const bool valueExpected = (scannerFlags & SCANNER_VALUE_EXPECTED) != 0;
        const uint32_t withoutExpected = scannerFlags & ~uint32_t(SCANNER_VALUE_EXPECTED);
        if (c == u'"' && valueExpected) {
            scannerFlags = withoutExpected | SCANNER_IN_QUOTES;
        } else if (c == u'\'' && valueExpected) {
            scannerFlags = withoutExpected | SCANNER_IN_APOSTROPHES;
        } else if (c == u'=' && last != u'=' && !valueExpected) {
            scannerFlags |= SCANNER_VALUE_EXPECTED;
        } else if (!IsSpace(c)) {
            scannerFlags &= ~uint32_t(SCANNER_VALUE_EXPECTED);
        }
    }

    // The units from pos up to runEnd were passed over: the last two of them
    // become the last two seen.
    void PassRun(int32_t runEnd) {
        if (runEnd > pos) {
            before = runEnd - 1 > pos ? text[runEnd - 2] : last;
            last = text[runEnd - 1];
        }
        pos = runEnd;
    }

    // A start tag ends with "/>" when the '/' follows its name directly,
    // whitespace or a quote.
    bool EndsEmpty() const {
        return last == u'/' && (before == 0 || IsSpace(before) || before == u'\'' || before == u'"');
    }
};

// One node scan by the full state machine. The units are taken one at a
// time in the order the machine reads them; the loops that skip runs (text,
// whitespace, names, quoted values, plain attribute units, the inside of
// comments) only take units that the unit-by-unit machine would pass over
// without a change beyond the last two units seen, which they set from the
// run's end. Each Step function handles one state and returns true when the
// node has ended, its kind in `result`.
class CNodeScanner {
public:
    CNodeScanner(TokenState& scanState, NodeInfo& scanNode)
        : state(scanState), node(scanNode), text(scanState.text),
          start(scanState.scanPos), pos(scanState.scanPos) {
        node.start = start;
        node.nodeFlags = 0;
    }

    int32_t Run() {
        for (;;) {
            WideChar c = text[pos];
            if (c == 0) return EndAtTextEnd();
            if (nameStart >= 0) {
                int32_t nameEnd = pos;
                while (!IsNameEnd(text[nameEnd])) ++nameEnd;
                pos = nameEnd;
                c = text[nameEnd];
                if (c == 0) return EndAtTextEnd();
                state.tokenStart = nameStart;
                state.tokenEnd = pos - 1;
                nameStart = -1;
                last = 0;
                before = 0;
            }
            int32_t result = 0;
            const bool ended =
                terminator.length == 0 ? StepOpening(c, result) : StepTerminated(result);
            if (ended) return result;
        }
    }

private:
    // The node ends at state.scanPos (set by the caller) as kindFound.
    int32_t EndNode(int32_t kindFound) {
        node.kind = kindFound;
        node.length = state.scanPos - start;
        return kindFound;
    }

    void SetKind(int32_t newKind, const Terminator& newTerminator) {
        kind = newKind;
        terminator = newTerminator;
    }

    // A malformed tag is skipped up to the next '>' outside quotes (or
    // before a '<').
    void Fault(ResultKind record) {
        AppendRecordAt(node.scratchLog, record, start);
        SetKind(NODE_ERROR, TERM_GREATER);
    }

    void OpenOrFault(bool opens, int32_t newKind, const Terminator& newTerminator,
                     ResultKind record) {
        if (opens) {
            SetKind(newKind, newTerminator);
        } else {
            Fault(record);
        }
    }

    // A '>' outside quotes while a terminator is sought.
    bool EndAtGreater(int32_t& result) {
        state.scanPos = pos + 1;
        if (terminator.length == 1) {
            if (kind == NODE_START_TAG &&
                CTagBodyScan{text, pos, scannerFlags, last, before}.EndsEmpty()) {
                node.nodeFlags |= NODE_EMPTY_TAG;
            }
        } else if (!EndsTerminator()) {
            ++pos;
            return false;
        }
        if (scannerFlags & SCANNER_IN_DOCTYPE) {
            // An inner declaration ended; the document type goes on.
            terminator = Terminator{nullptr, 0};
            ++pos;
            return false;
        }
        result = EndNode(kind);
        return true;
    }

    // Whether the '>' at pos ends a terminator of several units. The units
    // before it may be the node's own opening: "<!-->" is a whole comment.
    bool EndsTerminator() const {
        bool ends = pos > terminator.length;
        for (int32_t k = 0; ends && k < terminator.length - 1; ++k) {
            ends = text[pos - (terminator.length - 1) + k] == terminator.text[k];
        }
        return ends;
    }

    bool StepTerminated(int32_t& result) {
        switch (kind) {
        case NODE_TEXT: return StepText(result);
        case NODE_START_TAG:
        case NODE_ERROR: return StepTagBody(result);
        case NODE_DOCTYPE: return StepDeclaration(result);
        default: return StepToTerminator(result);
        }
    }

    bool StepText(int32_t& result) {
        int32_t runEnd = pos;
        while (!IsTextStop(text[runEnd])) ++runEnd;
        pos = runEnd;
        const WideChar c = text[runEnd];
        if (c == 0) return false;
        if (c == u'<') {
            state.scanPos = pos;
            result = EndNode(NODE_TEXT);
            return true;
        }
        // A text node that meets '>' ends after it. Text never holds quotes.
        return EndAtGreater(result);
    }

    bool StepTagBody(int32_t& result) {
        CTagBodyScan scan{text, pos, scannerFlags, last, before};
        scan.Run(kind == NODE_ERROR);
        pos = scan.pos;
        scannerFlags = scan.scannerFlags;
        last = scan.last;
        before = scan.before;
        const WideChar c = text[pos];
        if (c == 0) return false;
        if (c == u'>') return EndAtGreater(result);
        // A malformed tag ends before a '<'.
        state.scanPos = pos;
        result = EndNode(NODE_ERROR);
        return true;
    }

    // Inner declarations of a document type (terminator '>'), with quotes.
    bool StepDeclaration(int32_t& result) {
        int32_t end = pos;
        uint32_t flags = scannerFlags;
        for (;; ++end) {
            const WideChar c = text[end];
            if (c == 0 || (c == u'>' && !(flags & SCANNER_QUOTED))) break;
            if (c == u'"') {
                if (!(flags & SCANNER_IN_APOSTROPHES)) flags ^= SCANNER_IN_QUOTES;
            } else if (c == u'\'') {
                if (!(flags & SCANNER_IN_QUOTES)) flags ^= SCANNER_IN_APOSTROPHES;
            }
        }
        pos = end;
        scannerFlags = flags;
        return text[end] != 0 && EndAtGreater(result);
    }

    // End tags, processing instructions, comments and CDATA sections: only
    // a '>' can end them. Quotes are never open here: only start tags,
    // malformed tags and declarations open them, and a terminator is only
    // cleared with all quotes closed.
    bool StepToTerminator(int32_t& result) {
        for (;;) {
            int32_t end = pos;
            while (text[end] != u'>' && text[end] != 0) ++end;
            pos = end;
            if (text[end] == 0) return false;
            if (EndAtGreater(result)) return true;
            if (terminator.length == 0) return false;
        }
    }

    // No kind settled yet, or a node whose end is not sought by a terminator
    // (whitespace, the body of a document type declaration). The flag of the
    // unit just read names the state; each state clears its own flag.
    bool StepOpening(WideChar c, int32_t& result) {
        if (scannerFlags == 0) {
            StepFirstUnit(c);
        } else if (scannerFlags & SCANNER_LEADING_SPACE) {
            return StepLeadingSpace(result);
        } else if (scannerFlags & SCANNER_TAG_OPEN) {
            scannerFlags &= ~uint32_t(SCANNER_TAG_OPEN);
            StepAfterLess(c);
        } else if (scannerFlags & SCANNER_BANG) {
            scannerFlags &= ~uint32_t(SCANNER_BANG);
            StepAfterBang(c);
        } else if (scannerFlags & SCANNER_BANG_DASH) {
            scannerFlags &= ~uint32_t(SCANNER_BANG_DASH);
            OpenOrFault(c == u'-', NODE_COMMENT, TERM_COMMENT, RECORD_COMMENT_TAG_SYNTAX);
        } else if (scannerFlags & SCANNER_BANG_BRACKET) {
            scannerFlags &= ~uint32_t(SCANNER_BANG_BRACKET);
            OpenOrFault(c == u'C', NODE_CDATA, TERM_CDATA, RECORD_CDATA_SECTION_SYNTAX);
        } else if (scannerFlags & SCANNER_IN_DOCTYPE) {
            if (StepDoctypeBody(c, result)) return true;
        }
        ++pos;
        return false;
    }

    // The node's first unit: a tag, whitespace or text.
    void StepFirstUnit(WideChar c) {
        if (c == u'<') {
            scannerFlags |= SCANNER_TAG_OPEN;
        } else if (IsSpace(c)) {
            kind = NODE_WHITESPACE;
            scannerFlags |= SCANNER_LEADING_SPACE;
        } else {
            SetKind(NODE_TEXT, TERM_LESS);
        }
    }

    // Whitespace up to a '<' is a node of its own; any other unit makes it
    // text.
    bool StepLeadingSpace(int32_t& result) {
        int32_t end = pos;
        while (IsSpace(text[end])) ++end;
        pos = end;
        const WideChar c = text[end];
        if (c == 0) return false;
        if (c == u'<') {
            state.scanPos = pos;
            result = EndNode(NODE_WHITESPACE);
            return true;
        }
        scannerFlags &= ~uint32_t(SCANNER_LEADING_SPACE);
        SetKind(NODE_TEXT, TERM_LESS);
        ++pos;
        return false;
    }

    // Between the inner declarations of a document type: a '<' opens one,
    // a '>' ends the whole declaration.
    bool StepDoctypeBody(WideChar c, int32_t& result) {
        if (c == u'<') {
            scannerFlags |= SCANNER_TAG_OPEN;
        } else if (c == u'>') {
            state.scanPos = pos + 1;
            result = EndNode(NODE_DOCTYPE);
            return true;
        }
        return false;
    }

    void StepAfterLess(WideChar c) {
        if (IsNameStart(c)) {
            SetKind(NODE_START_TAG, TERM_GREATER);
            nameStart = pos;
        } else if (c == u'/') {
            SetKind(NODE_END_TAG, TERM_GREATER);
            nameStart = pos + 1;
        } else if (c == u'!') {
            scannerFlags |= SCANNER_BANG;
        } else if (c == u'?') {
            SetKind(NODE_PI, TERM_PI);
            nameStart = pos + 1;
        } else {
            Fault(RECORD_FIRST_TAG_SYNTAX);
        }
    }

    void StepAfterBang(WideChar c) {
        if (c == u'-') {
            scannerFlags |= SCANNER_BANG_DASH;
        } else if (scannerFlags & SCANNER_IN_DOCTYPE) {
            OpenOrFault(c == u'E' || c == u'A' || c == u'N', NODE_DOCTYPE, TERM_GREATER,
                        RECORD_DOCTYPE_TAG_SYNTAX);
        } else if (c == u'[') {
            scannerFlags |= SCANNER_BANG_BRACKET;
        } else if (c == u'D') {
            // Nothing after the "D" is examined: any "<!D" opens a declaration.
            scannerFlags |= SCANNER_IN_DOCTYPE;
        } else {
            Fault(RECORD_EXCLAMATION_TAG_SYNTAX);
        }
    }

    int32_t EndAtTextEnd() {
        state.scanPos = pos;
        if (pos == start) {
            // The kind field holds the result like every other return: a 0
            // there would read as NODE_END_TAG.
            node.kind = NODE_END;
            node.length = 0;
            return NODE_END;
        }
        if (kind == NODE_TEXT || kind == NODE_WHITESPACE) return EndNode(kind);
        AppendRecord(node.scratchLog, RECORD_UNTERMINATED_TAG_SYNTAX, UnterminatedType(), start);
        return EndNode(NODE_ERROR);
    }

    const WideChar* UnterminatedType() const {
        if ((scannerFlags & SCANNER_IN_DOCTYPE) || kind == NODE_DOCTYPE) return QOR_TEXT("document_type");
        switch (kind) {
        case NODE_START_TAG: return QOR_TEXT("start_tag");
        case NODE_END_TAG: return QOR_TEXT("end_tag");
        case NODE_CDATA: return QOR_TEXT("cdata_section");
        case NODE_PI: return QOR_TEXT("processing_instruction");
        case NODE_COMMENT: return QOR_TEXT("comment");
        default: return QOR_TEXT("tag");
        }
    }

    TokenState& state;
    NodeInfo& node;
    const WideChar* text;
    const int32_t start;
    int32_t pos;  // the unit the machine reads next
    int32_t kind = NODE_ERROR;  // -1 until a kind is settled
    Terminator terminator = {nullptr, 0};
    int32_t nameStart = -1;
    WideChar last = 0;    // the last unit seen in a tag since its name ended
    WideChar before = 0;  // the one before it
    uint32_t scannerFlags = 0;  // SCANNER_*
};

// The nodes most documents are made of -- start and end tags outside a
// document type declaration, text and whitespace -- scanned with all their
// state in locals. Anything else, and a tag that the text ends in, is left
// to the full state machine, which then scans the node from its start: this
// changes nothing unless it succeeds.
class CCommonNodeScan {
public:
    CCommonNodeScan(TokenState& scanState, NodeInfo& scanNode)
        : state(scanState), node(scanNode), text(scanState.text), start(scanState.scanPos) {}

    // True with the node in `kind` when it was one of the common kinds;
    // false, with nothing changed, to leave the node to the machine.
    bool Run(int32_t& kind) {
        const WideChar c = text[start];
        if (c == u'<') {
            const WideChar next = text[start + 1];
            if (IsNameStart(next)) return StartTag(kind);
            if (next == u'/') return EndTag(kind);
            return false;
        }
        if (c == 0) return false;
        return TextOrWhitespace(kind);
    }

private:
    // The machine's StepFirstUnit, StepLeadingSpace and StepText: whitespace
    // up to a '<' or the end is whitespace; anything else is text, which
    // ends before a '<' or after a '>'. The first unit never ends it.
    bool TextOrWhitespace(int32_t& kind) {
        int32_t end = start + 1;
        if (IsSpace(text[start])) {
            while (IsSpace(text[end])) ++end;
            if (text[end] == u'<' || text[end] == 0) return Done(kind, NODE_WHITESPACE, end, 0);
            ++end;  // whitespace that meets another unit is text
        }
        while (!IsTextStop(text[end])) ++end;
        if (text[end] == u'>') ++end;
        return Done(kind, NODE_TEXT, end, 0);
    }

    // Ends the name that begins at nameStart; false at the end of the text.
    bool ReadName(int32_t nameStart, int32_t& nameEnd) {
        nameEnd = nameStart;
        while (!IsNameEnd(text[nameEnd])) ++nameEnd;
        if (text[nameEnd] == 0) return false;
        tokenStart = nameStart;
        tokenEnd = nameEnd - 1;
        return true;
    }

    // The machine's StepAfterLess and StepTagBody for a start tag that ends
    // before the text does.
    bool StartTag(int32_t& kind) {
        int32_t nameEnd;
        if (!ReadName(start + 1, nameEnd)) return false;
        // Tags without attributes: "/" after the name makes "/>" empty.
        if (text[nameEnd] == u'>') {
            SetToken();
            return Done(kind, NODE_START_TAG, nameEnd + 1, 0);
        }
        if (text[nameEnd] == u'/' && text[nameEnd + 1] == u'>') {
            SetToken();
            return Done(kind, NODE_START_TAG, nameEnd + 2, NODE_EMPTY_TAG);
        }
        CTagBodyScan scan{text, nameEnd, 0, 0, 0};
        scan.Run(false);
        if (text[scan.pos] == 0) return false;
        SetToken();
        const uint32_t flags = scan.EndsEmpty() ? uint32_t(NODE_EMPTY_TAG) : 0u;
        return Done(kind, NODE_START_TAG, scan.pos + 1, flags);
    }

    // The machine's StepToTerminator for an end tag that ends before the
    // text does.
    bool EndTag(int32_t& kind) {
        int32_t end;
        if (!ReadName(start + 2, end)) return false;
        while (text[end] != u'>' && text[end] != 0) ++end;
        if (text[end] == 0) return false;
        SetToken();
        return Done(kind, NODE_END_TAG, end + 1, 0);
    }

    void SetToken() {
        state.tokenStart = tokenStart;
        state.tokenEnd = tokenEnd;
    }

    bool Done(int32_t& kind, int32_t found, int32_t next, uint32_t flags) {
        state.scanPos = next;
        node.kind = found;
        node.start = start;
        node.length = next - start;
        node.nodeFlags = flags;
        kind = found;
        return true;
    }

    TokenState& state;
    NodeInfo& node;
    const WideChar* const text;
    const int32_t start;
    int32_t tokenStart = 0;
    int32_t tokenEnd = -1;
};

// The names of the open elements, item 0 standing for the document level.
// An item is where its name lies in the text, which a parse never changes,
// so names are compared in place and nothing is copied per element.
struct OpenName {
    int32_t start;
    int32_t length;
};

class COpenTagStack {
public:
    explicit COpenTagStack(const WideChar* parsedText) : text(parsedText) {}

    void Push(int32_t level, int32_t start, int32_t length) {
        if (level == room) {
            std::unique_ptr<OpenName[]> grown(new OpenName[size_t(room) * 2]);
            std::copy(items.get(), items.get() + room, grown.get());
            items = std::move(grown);
            room *= 2;
        }
        items[level] = {start, length};
    }

    const WideChar* Name(int32_t level) const { return text + items[level].start; }
    int32_t NameLength(int32_t level) const { return items[level].length; }
    WideString NameText(int32_t level) const {
        return WideString(Name(level), size_t(NameLength(level)));
    }

    // A stack name matches an end tag's name of tokenLength units when it
    // begins with those units and ends there or at one of " =/[]".
    bool Matches(int32_t level, const WideChar* token, int32_t tokenLength, bool noCase) const {
        const int32_t length = items[level].length;
        if (length < tokenLength) return false;
        const WideChar* name = Name(level);
        if (noCase) {
            if (CompareNoCase(name, token, tokenLength) != 0) return false;
        } else {
            for (int32_t k = 0; k < tokenLength; ++k) {
                if (name[k] != token[k]) return false;
            }
        }
        return length == tokenLength || IsRequestNameEnd(name[tokenLength]);
    }

private:
    const WideChar* const text;
    int32_t room = 7;
    std::unique_ptr<OpenName[]> items{new OpenName[7]};
};

// Answers which open level an end tag closes without walking the levels.
// A lone end tag costs a walk over every open level, so a deep document
// full of them would take time quadratic in its size; once such a walk has
// been long, the parse keeps this index of the open names instead. It holds
// one key per way a stack name can match: its full length and each length
// at which a "=", "[" or "]" follows. Keys are pushed and popped with their
// levels, newest first in each chain, so the first hit is the innermost.
class COpenNameIndex {
public:
    explicit COpenNameIndex(bool noCaseNames) : noCase(noCaseNames) {}

    void Push(const COpenTagStack& stack, int32_t level) {
        const WideChar* name = stack.Name(level);
        const int32_t length = stack.NameLength(level);
        NameHash hash;
        for (int32_t k = 0;; ++k) {
            if (k == length || IsRequestNameEnd(name[k])) AddKey(level, k, hash.value);
            if (k == length) break;
            hash.Step(name[k], noCase);
        }
    }

    void PopAbove(int32_t level) {
        while (!keys.empty() && keys.back().level > level) {
            heads[keys.back().hash & mask] = keys.back().next;
            keys.pop_back();
        }
    }

    // The innermost open level whose name the tokenLength units at token match; 0 if none.
    int32_t Find(const COpenTagStack& stack, const WideChar* token, int32_t tokenLength) const {
        if (heads.empty()) return 0;
        NameHash tokenHash;
        for (int32_t k = 0; k < tokenLength; ++k) tokenHash.Step(token[k], noCase);
        const uint32_t hash = tokenHash.value;
        for (int32_t keyId = heads[hash & mask]; keyId >= 0; keyId = keys[size_t(keyId)].next) {
            const Key& key = keys[size_t(keyId)];
            if (key.hash == hash && key.length == tokenLength &&
                stack.Matches(key.level, token, tokenLength, noCase)) {
                return key.level;
            }
        }
        return 0;
    }

private:
    struct Key {
        int32_t level;
        int32_t length;
        uint32_t hash;
        int32_t next;  // the older key in the same chain, -1 at its end
    };

    // Names that match hash alike and nothing more: exact names hash their
    // units as they are, so "A" and "a" levels do not share a chain that a
    // run of lone end tags would walk in full every time. Under
    // CompareNoCase letters hash raised up to the first unit above U+007F,
    // after which that comparison is exact too.
    struct NameHash {
        uint32_t value = 2166136261u;
        bool raise = true;

        void Step(WideChar c, bool noCaseNames) {
            if (c > 0x7F) raise = false;
            if (noCaseNames && raise && c >= u'a' && c <= u'z') c = WideChar(c - (u'a' - u'A'));
            value = (value ^ uint32_t(c)) * 16777619u;
        }
    };

    void AddKey(int32_t level, int32_t length, uint32_t hash) {
        if (keys.size() >= heads.size()) Rehash(heads.empty() ? 256 : heads.size() * 2);
        const int32_t id = int32_t(keys.size());
        keys.push_back({level, length, hash, heads[hash & mask]});
        heads[hash & mask] = id;
    }

    void Rehash(size_t buckets) {
        heads.assign(buckets, -1);
        mask = uint32_t(buckets - 1);
        for (size_t id = 0; id < keys.size(); ++id) {
            keys[id].next = heads[keys[id].hash & mask];
            heads[keys[id].hash & mask] = int32_t(id);
        }
    }

    const bool noCase;
    std::vector<Key> keys;
    std::vector<int32_t> heads;
    uint32_t mask = 0;
};

// Lone end tags walked past fewer open levels than this cost little.
constexpr int32_t OPEN_NAME_INDEX_DEPTH = 64;

class CElementParse {
public:
    CElementParse(CXmlDoc& parsedDoc, TokenState& parseState)
        : doc(parsedDoc), state(parseState), stack(parseState.text),
          names((parseState.scanFlags & SCAN_NOCASE) != 0) {}

    int32_t Run() {
        for (;;) {
            switch (ScanNode(state, node)) {
            case NODE_START_TAG: OpenElement(); break;
            case NODE_END_TAG: CloseElement(); break;
            case NODE_ERROR:
                doc.EntryAt(0).flags |= DOC_ILL_FORMED;
                doc.resultLog.append(node.scratchLog);
                node.scratchLog.clear();
                break;
            case NODE_END:
                if (openCount > 0) CloseUnended(0, int32_t(doc.docText.size()));
                return first;
            default: break;
            }
        }
    }

private:
    void OpenElement() {
        doc.ReserveEntry();
        const int32_t index = doc.usedEntries++;
        if (first == 0) first = index;
        ElementEntry& added = doc.EntryAt(index);
        ElementEntry& parent = doc.EntryAt(innermost);
        added.parent = innermost;
        added.nextSibling = 0;
        added.firstChild = 0;
        if (parent.firstChild != 0) {
            // The first child names the last: the new one goes after it.
            ElementEntry& firstSibling = doc.EntryAt(parent.firstChild);
            const int32_t last = firstSibling.prevSibling;
            doc.EntryAt(last).nextSibling = index;
            added.prevSibling = last;
            firstSibling.prevSibling = index;
            added.flags = 0;
        } else {
            parent.firstChild = index;
            added.prevSibling = index;
            added.flags = ENTRY_FIRST_CHILD;
        }
        added.depth = openCount;
        added.textStart = node.start;
        added.startTagLength = node.length;
        // Until it is closed, an open element reads as its start tag alone.
        added.textLength = node.length;
        added.endTagLength = 0;
        if (node.nodeFlags & NODE_EMPTY_TAG) return;
        innermost = index;
        ++openCount;
        stack.Push(openCount, state.tokenStart, state.tokenEnd - state.tokenStart + 1);
        if (indexed) names.Push(stack, openCount);
    }

    void CloseElement() {
        const WideChar* token = state.text + state.tokenStart;
        const int32_t tokenLength = state.tokenEnd - state.tokenStart + 1;
        const bool noCase = (state.scanFlags & SCAN_NOCASE) != 0;
        // Levels from the innermost outwards, `element` open at `level`.
        int32_t level = openCount;
        int32_t element = innermost;
        if (indexed) {
            const int32_t match = names.Find(stack, token, tokenLength);
            if (match == 0) {
                CloseLone();
                return;
            }
            for (; level > match; --level) element = doc.EntryAt(element).parent;
        } else {
            for (; level >= 1 && !stack.Matches(level, token, tokenLength, noCase); --level) {
                element = doc.EntryAt(element).parent;
            }
        }
        if (level < 1) {
            CloseLone();
            return;
        }
        ElementEntry& closed = doc.EntryAt(element);
        closed.textLength = node.start + node.length - closed.textStart;
        closed.endTagLength = node.length;
        // offset2 of the unended ones is the end tag's "/".
        if (level < openCount) CloseUnended(level, state.tokenStart - 1);
        innermost = doc.EntryAt(element).parent;
        openCount = level - 1;
        if (indexed) names.PopAbove(openCount);
    }

    void CloseLone() {
        doc.EntryAt(0).flags |= DOC_ILL_FORMED;
        AppendRecord(doc.resultLog, RECORD_LONE_END_TAG, TokenText(state).c_str(), node.start);
        if (!indexed && openCount >= OPEN_NAME_INDEX_DEPTH) {
            for (int32_t level = 1; level <= openCount; ++level) names.Push(stack, level);
            indexed = true;
        }
    }

    // Closes the open levels above `level`, innermost first. Each unended
    // element gives its children to its parent, right after itself; as the
    // next level out does the same, the whole content of the unended
    // elements ends up following the outermost of them. Their parent links
    // are set once, in a last walk, instead of once per level: that keeps
    // closing a deep run of unended elements linear in its size.
    void CloseUnended(int32_t level, int32_t offset2) {
        doc.EntryAt(0).flags |= DOC_ILL_FORMED;
        int32_t outermost = 0;
        for (int32_t j = openCount; j > level; --j) {
            const int32_t unended = innermost;
            ElementEntry& entry = doc.EntryAt(unended);
            const int32_t parent = entry.parent;
            entry.endTagLength = 0;
            entry.flags |= ENTRY_UNENDED;
            entry.textLength = entry.startTagLength;
            const int32_t firstChild = entry.firstChild;
            entry.firstChild = 0;
            if (firstChild != 0) {
                // The children follow it as its siblings; the parent's first
                // child then names the last of them as its last sibling.
                ElementEntry& firstMoved = doc.EntryAt(firstChild);
                const int32_t lastMoved = firstMoved.prevSibling;
                entry.nextSibling = firstChild;
                firstMoved.prevSibling = unended;
                firstMoved.flags &= ~uint32_t(ENTRY_FIRST_CHILD);
                doc.EntryAt(doc.EntryAt(parent).firstChild).prevSibling = lastMoved;
            }
            AppendRecord(doc.resultLog, RECORD_UNENDED_START_TAG, stack.NameText(j).c_str(),
                         doc.EntryAt(unended).textStart, offset2);
            innermost = parent;
            openCount = j - 1;
            outermost = unended;
        }
        if (indexed) names.PopAbove(openCount);
        for (int32_t moved = doc.EntryAt(outermost).nextSibling; moved != 0;
             moved = doc.EntryAt(moved).nextSibling) {
            doc.EntryAt(moved).parent = innermost;
        }
    }

    CXmlDoc& doc;
    TokenState& state;
    COpenTagStack stack;
    COpenNameIndex names;
    bool indexed = false;  // names holds the open levels
    NodeInfo node;
    int32_t innermost = 0;  // the innermost open element; 0 = the document level
    int32_t openCount = 0;  // the number of open elements
    int32_t first = 0;      // the first element, the parse's result
};

}  // namespace

int32_t ScanNode(TokenState& state, NodeInfo& node) {
    int32_t kind;
    if (CCommonNodeScan(state, node).Run(kind)) return kind;
    return CNodeScanner(state, node).Run();
}

int32_t ScanNodeByMachine(TokenState& state, NodeInfo& node) {
    return CNodeScanner(state, node).Run();
}

int32_t ParseElements(CXmlDoc& doc, TokenState& state) {
    return CElementParse(doc, state).Run();
}

bool CXmlDoc::ParseDocument() {
    ResetCursor();
    usedEntries = 1;
    // Offsets are signed 32-bit; a longer text (which SetDocumentText
    // refuses, but a file reader could leave) is not indexed at all.
    const bool indexable = docText.size() <= DOC_TEXT_LIMIT;
    const int32_t length = indexable ? int32_t(docText.size()) : 0;
    try {
        const int32_t reserve = length / 64 + 8;
        if (elementTable.EntryCapacity() < reserve) GrowElementTable(reserve);
        EntryAt(0) = ElementEntry{};
        if (!indexable) {
            EntryAt(0).flags = DOC_ILL_FORMED;
        } else if (length != 0) {
            IndexText(length);
        }
    } catch (...) {
        // Out of memory half way: leave an index without elements (when the
        // table has an entry at all) for the caller that catches this.
        if (elementTable.EntryCapacity() > 0) {
            EntryAt(0) = ElementEntry{};
            EntryAt(0).textLength = length;
            EntryAt(0).flags = DOC_ILL_FORMED;
        }
        usedEntries = 1;
        ResetCursor();
        throw;
    }
    ResetCursor();
    const ElementEntry& root = EntryAt(0);
    return !(root.flags & DOC_ILL_FORMED) && root.firstChild != 0 &&
           EntryAt(root.firstChild).nextSibling == 0;
}

void CXmlDoc::IndexText(int32_t length) {
    TokenState state;
    state.text = docText.c_str();
    state.scanFlags = docFlags;
    const int32_t first = ParseElements(*this, state);
    EntryAt(0).textLength = length;
    if (first <= 0) {
        AppendRecord(resultLog, RECORD_NO_ROOT_ELEMENT);
        return;
    }
    EntryAt(0).firstChild = first;
    if (EntryAt(first).nextSibling != 0) {
        AppendRecord(resultLog, RECORD_ROOT_HAS_SIBLING);
    }
}

}  // namespace qor
