// SPDX-License-Identifier: MIT
// Adding elements and attributes to a document in place. The index is never
// rebuilt by a parse: each edit is one replacement in docText, and the entries
// that lie after the change or enclose it are corrected by the length of the
// change, so they stay exactly what a parse of the new text would give.
#include <cstddef>
#include <vector>

#include "engine/attribute_reader.h"
#include "engine/escape.h"
#include "engine/parser.h"
#include "engine/start_tag_edit.h"
#include "engine/tokenizer.h"
#include "engine/xml_doc.h"

namespace qor {
namespace {

constexpr WideChar LINE_BREAK[] = QOR_TEXT("\r\n");

bool IsQuote(WideChar c) {
    return c == QOR_TEXT('"') || c == QOR_TEXT('\'');
}

// True when replacing `count` units of a text of `size` units by `added`
// units keeps the text below the length that 32-bit offsets can index.
bool FitsTextLimit(size_t size, size_t count, size_t added) {
    return size - count + added < DOC_TEXT_LIMIT;
}

// How SetAttributeValue changes the start tag.
enum AttributeEdit {
    ATTRIBUTE_ADD,             // " name="v"" where the scan stopped
    ATTRIBUTE_ADD_AT_CLOSE,    // " name="v"" just before the tag's closing "/>" or ">"
    ATTRIBUTE_REPLACE_VALUE,   // the old value with its quotes becomes "v"
    ATTRIBUTE_GIVE_VALUE,      // a name written without a value gets ="v"
    ATTRIBUTE_VALUE_BEFORE_CLOSE,  // "b=>": the ">" was read as the value
};

TokenState TagScan(const WideChar* text, int32_t tagStart, uint32_t flags) {
    TokenState state;
    state.tokenStart = 0;
    state.tokenEnd = -1;
    state.scanPos = tagStart + 1;
    state.text = text;
    state.scanFlags = flags;
    return state;
}

// True when an attribute name of the tag at tagStart begins at `pos`: only
// names are counted when attributes are scanned by number.
bool IsAttributeNameAt(const WideChar* text, int32_t tagStart, uint32_t flags, int32_t pos) {
    for (int32_t n = 0;; ++n) {
        TokenState names = TagScan(text, tagStart, flags);
        if (!ScanAttribute(names, nullptr, n) || names.tokenStart > pos) return false;
        if (names.tokenStart == pos) return true;
    }
}

// What a successful scan for the attribute found. The scan returns the value
// without its quotes, or, for an attribute written without a value, the
// attribute's own name; and its reading can run past the tag's ">" (a ">"
// right after "=" is taken as the value, and a quote that the node scanner
// did not treat as one opens a value). The edit must stay inside the tag, or
// the entries' lengths would no longer match a parse of the text.
AttributeEdit ClassifyFound(const WideChar* text, const TokenState& state, const WideChar* name,
                            int32_t tagStart, int32_t tagClose, uint32_t flags, int32_t& quotes) {
    const bool quoted = (state.scanFlags & TOKEN_QUOTED) != 0;
    // The scan leaves scanPos right after a returned name, so a scanPos past
    // a closing quote means a quoted value.
    const bool closedQuote = quoted && state.scanPos == state.tokenEnd + 2 &&
                             IsQuote(text[state.tokenEnd + 1]);
    quotes = closedQuote ? 1 : 0;
    const int32_t last = state.tokenEnd + quotes;
    if (last >= tagClose) {
        const bool closeAsValue =
            !quoted && state.tokenStart == tagClose && state.tokenEnd == tagClose;
        return closeAsValue ? ATTRIBUTE_VALUE_BEFORE_CLOSE : ATTRIBUTE_ADD_AT_CLOSE;
    }
    if (closedQuote || !TokenEquals(state, name)) return ATTRIBUTE_REPLACE_VALUE;
    // An unquoted token that reads as the name: the name itself, or a value
    // written like it.
    return IsAttributeNameAt(text, tagStart, flags, state.tokenStart) ? ATTRIBUTE_GIVE_VALUE
                                                                      : ATTRIBUTE_REPLACE_VALUE;
}

bool IsEmptyElementTag(const WideString& text, const ElementEntry& e) {
    if (e.textLength != e.startTagLength || (e.flags & ENTRY_UNENDED) != 0) return false;
    const size_t slash =
        static_cast<size_t>(e.textStart) + static_cast<size_t>(e.startTagLength) - 2;
    return e.startTagLength >= 2 && text[slash] == QOR_TEXT('/');
}

}  // namespace

bool CXmlDoc::AppendElement(const WideChar* name, uint32_t flags) {
    ReserveEntry();
    const int32_t entry = usedEntries;
    const int32_t parent = parentIndex;
    int32_t after = currentIndex;

    const size_t nameLength = std::char_traits<WideChar>::length(name);
    if (nameLength >= DOC_TEXT_LIMIT) return false;
    WideString text;
    text.reserve(nameLength + 3 + 2);  // the tag and its line break
    text += QOR_TEXT('<');
    text.append(name, nameLength);
    text += QOR_TEXT("/>");
    const int32_t ownLength = static_cast<int32_t>(text.size());

    InsertResult inserted = InsertNodeText(parent, after, text, flags);
    if (inserted.position < 0) return false;

    // The entry is taken only once the text is in place, so a document whose
    // text could not grow keeps its old index.
    usedEntries += 1;
    ElementEntry& added = EntryAt(entry);
    added.textStart = inserted.position;
    added.textLength = ownLength;
    added.startTagLength = ownLength;
    added.endTagLength = 0;
    added.depth = 0;
    added.flags = 0;
    added.firstChild = 0;
    LinkEntry(parent, after, entry);
    ShiftFollowing(entry, static_cast<int32_t>(text.size()) - inserted.removed);

    SetCursor(parent, entry, 0);
    return true;
}

namespace {

// The parent a node is inserted into, as its tags lie in the text. Entry 0
// has no tags; its length is the whole text, so "before the end tag" is the
// end of the document.
struct ParentShape {
    int32_t start;          // the start tag's '<'
    int32_t length;         // the whole element
    int32_t startTagLength;
    int32_t endTagLength;
    bool unended;  // a start tag without an end tag
    bool bare;     // nothing but its start tag: unended, or an empty-element tag
    bool hollow;   // a start tag and an end tag with nothing between them
};

ParentShape ShapeOf(const ElementEntry& entry, int32_t index) {
    ParentShape shape{};
    const bool element = index != 0;
    shape.start = element ? entry.textStart : 0;
    shape.length = entry.textLength;
    shape.startTagLength = element ? entry.startTagLength : 0;
    shape.endTagLength = element ? entry.endTagLength : 0;
    shape.unended = element && (entry.flags & ENTRY_UNENDED) != 0;
    shape.bare = element && shape.startTagLength == shape.length;
    shape.hollow = element && shape.length - shape.endTagLength == shape.startTagLength;
    return shape;
}

// Where the node goes: after `after` when there is one, else at the end of
// the parent's content, before its end tag; a bare parent has neither yet,
// and its start tag is opened there (InsertIntoBareParent).
int32_t InsertionPoint(const CXmlDoc& doc, const ParentShape& shape, int32_t after,
                       bool lineBreaks) {
    int32_t pos;
    if (after != 0) {
        pos = doc.EntryAt(after).textStart + doc.EntryAt(after).textLength;
    } else if (shape.bare) {
        pos = shape.unended ? shape.start + shape.startTagLength
                            : shape.start + shape.startTagLength - 1;
    } else {
        pos = shape.start + shape.length - shape.endTagLength;
    }
    if (lineBreaks && !shape.bare) {
        // Over the line break that follows a sibling, but not into other text.
        size_t skip = static_cast<size_t>(pos);
        const WideString& text = doc.docText;
        while (skip < text.size() && IsXmlWhitespace(text[skip])) ++skip;
        if (skip == text.size() || text[skip] == QOR_TEXT('<')) {
            pos = static_cast<int32_t>(skip);
        }
    }
    return pos;
}

// A bare parent gets content and an end tag: "<p/>" becomes "<p>text</p>",
// an unended "<p>" becomes "<p>text</p>" with its own ">" closing the end
// tag. `pos` is where the node lies after the edit.
CXmlDoc::InsertResult InsertIntoBareParent(CXmlDoc& doc, int32_t parent, const ParentShape& shape,
                                           int32_t pos, WideString& text, bool lineBreaks) {
    WideString parentName = doc.ElementNameAt(parent);
    WideString opened;
    opened.reserve(3 + text.size() + 2 + parentName.size());
    opened += lineBreaks ? QOR_TEXT(">\r\n") : QOR_TEXT(">");
    opened += text;
    opened += QOR_TEXT("</");
    opened += parentName;
    text.swap(opened);
    const int32_t removed = shape.unended ? 0 : 1;
    if (!FitsTextLimit(doc.docText.size(), static_cast<size_t>(removed), text.size())) {
        return {-1, 0};
    }
    // Unended: before the ">" of the start tag, which then closes the new
    // end tag. Empty: in place of the "/" of "/>".
    doc.InsertText(shape.start + shape.length - 1 - removed, removed, text);
    ElementEntry& parentEntry = doc.EntryAt(parent);
    if (shape.unended) {
        parentEntry.flags &= ~ENTRY_UNENDED;
    } else {
        parentEntry.startTagLength -= 1;
    }
    parentEntry.endTagLength = static_cast<int32_t>(parentName.size()) + 3;
    return {pos, removed};
}

}  // namespace

CXmlDoc::InsertResult CXmlDoc::InsertNodeText(int32_t parent, int32_t& after, WideString& text,
                                              uint32_t flags) {
    ElementEntry& parentEntry = EntryAt(parent);
    const ParentShape shape = ShapeOf(parentEntry, parent);
    const bool lineBreaks = (flags & APPEND_NO_LINE_BREAK) == 0;
    int32_t pos = InsertionPoint(*this, shape, after, lineBreaks);
    // Without a sibling to follow the node is the parent's last child,
    // after the one the first child names.
    if (after == 0 && parentEntry.firstChild != 0) {
        after = EntryAt(parentEntry.firstChild).prevSibling;
    }
    if (lineBreaks) {
        // A hollow parent gets a line break after its start tag first.
        if (shape.hollow) pos += 2;
        text += LINE_BREAK;
    }
    if (shape.bare) return InsertIntoBareParent(*this, parent, shape, pos, text, lineBreaks);
    if (!FitsTextLimit(docText.size(), 0, text.size() + (shape.hollow && lineBreaks ? 2 : 0))) {
        return {-1, 0};
    }
    if (shape.hollow && lineBreaks) {
        text.insert(0, LINE_BREAK);
        InsertText(shape.start + shape.startTagLength, 0, text);
    } else {
        InsertText(pos, 0, text);
    }
    return {pos, 0};
}

void CXmlDoc::LinkEntry(int32_t parent, int32_t after, int32_t entry) {
    ElementEntry& linked = EntryAt(entry);
    ElementEntry& parentEntry = EntryAt(parent);
    linked.parent = parent;
    if (after != 0) {
        ElementEntry& previous = EntryAt(after);
        linked.flags &= ~ENTRY_FIRST_CHILD;
        linked.nextSibling = previous.nextSibling;
        if (linked.nextSibling != 0) {
            EntryAt(linked.nextSibling).prevSibling = entry;
        } else {
            // The new last child: the first child names it.
            EntryAt(parentEntry.firstChild).prevSibling = entry;
        }
        previous.nextSibling = entry;
        linked.prevSibling = after;
    } else {
        linked.flags |= ENTRY_FIRST_CHILD;
        linked.prevSibling = entry;
        linked.nextSibling = 0;
        parentEntry.firstChild = entry;
    }
    linked.depth = parent != 0 ? parentEntry.depth + 1 : 0;
}

// Walks in document order from `start`: its descendants and everything after
// it move by delta; each enclosing entry is met once on the way up (when the
// walk leaves its subtree) and grows by delta. The walk ends at entry 0, the
// only entry with no start tag.
void CXmlDoc::ShiftFollowing(int32_t start, int32_t delta) {
    if (EntryAt(start).startTagLength == 0) return;
    // The enclosing entry whose subtree the walk is in; it grows when the
    // walk leaves it.
    int32_t enclosing = EntryAt(start).parent;
    int32_t current = start;
    for (;;) {
        const ElementEntry& entry = EntryAt(current);
        int32_t next;
        if (current != enclosing && entry.firstChild != 0) {
            next = entry.firstChild;
        } else {
            if (current == enclosing) enclosing = entry.parent;
            if (entry.nextSibling != 0) {
                next = entry.nextSibling;
            } else {
                int32_t up = entry.parent;
                while (up != enclosing && EntryAt(up).nextSibling == 0) up = EntryAt(up).parent;
                next = up == enclosing ? enclosing : EntryAt(up).nextSibling;
            }
        }
        ElementEntry& reached = EntryAt(next);
        if (next == enclosing) {
            reached.textLength += delta;
        } else {
            reached.textStart += delta;
        }
        current = next;
        if (reached.startTagLength == 0) return;
    }
}

void CXmlDoc::InsertText(int32_t pos, int32_t count, const WideString& newText) {
    const size_t needed = docText.size() - static_cast<size_t>(count) + newText.size();
    if (needed > docText.capacity()) docText.reserve(needed + needed / 2 + 128);
    docText.replace(static_cast<size_t>(pos), static_cast<size_t>(count), newText);
}

namespace {

void AppendNewAttribute(WideString& text, const WideChar* name, size_t nameLength) {
    text += QOR_TEXT(' ');
    text.append(name, nameLength);
    text += QOR_TEXT('=');
}

void AppendQuotedValue(WideString& text, const WideString& escaped) {
    text += QOR_TEXT('"');
    text += escaped;
    text += QOR_TEXT('"');
}

// A name the tokenizer reads as one name token.
bool IsPlainName(const WideChar* name, size_t length) {
    if (length == 0) return false;
    for (size_t i = 0; i < length; ++i) {
        if (IsNameDelimiter(name[i])) return false;
    }
    return true;
}

// How the node scanner cuts a tag: what an edit must keep for a parse of
// the new text to give the same elements.
struct TagShape {
    int32_t kind;
    int32_t length;
    bool emptyTag;
    int32_t nameEnd;  // just after the tag's name
};

TagShape ScanTagShape(const WideChar* text, int32_t tagStart, uint32_t flags) {
    TokenState state = TagScan(text, tagStart, flags);
    state.scanPos = tagStart;
    NodeInfo node;
    const int32_t kind = ScanNode(state, node);
    return TagShape{kind, node.length, (node.nodeFlags & NODE_EMPTY_TAG) != 0, state.tokenEnd + 1};
}

// After an insertion of one attribute at pos: every other name of the tag
// is where it was and reads the same value, unless it is the name set.
bool OthersKept(const WideString& edited, const std::vector<AttributeSpan>& before,
                const std::vector<AttributeSpan>& after, int32_t pos, int32_t delta,
                const WideChar* name, size_t nameLength) {
    if (after.size() != before.size() + 1) return false;
    auto moved = [pos, delta](int32_t at) { return at >= pos ? at + delta : at; };
    size_t j = 0;
    for (const AttributeSpan& now : after) {
        if (now.nameStart > pos && now.nameStart < pos + delta) continue;  // the new one
        if (j == before.size()) return false;
        const AttributeSpan& old = before[j++];
        if (moved(old.nameStart) != now.nameStart || old.nameLength != now.nameLength) return false;
        if (moved(old.valueStart) == now.valueStart && old.valueLength == now.valueLength) continue;
        const bool same = size_t(now.nameLength) == nameLength &&
                          edited.compare(size_t(now.nameStart), nameLength, name, nameLength) == 0;
        if (!same) return false;
    }
    return j == before.size();
}

// The tag of tagLength units at tagStart alone, with `edit` made in it.
WideString EditedTag(const WideChar* text, int32_t tagStart, int32_t tagLength,
                     const StartTagEdit& edit) {
    WideString edited(text + tagStart, size_t(tagLength));
    edited.replace(size_t(edit.position - tagStart), size_t(edit.count), edit.text);
    return edited;
}

// True when the edited tag is cut as the tag at tagStart, whose shape is
// `shape`, was: the same kind, emptiness and name, and longer by the edit.
bool CutHolds(const WideString& edited, int32_t tagStart, const StartTagEdit& edit,
              const TagShape& shape, uint32_t flags) {
    const int32_t delta = int32_t(edit.text.size()) - edit.count;
    const TagShape now = ScanTagShape(edited.c_str(), 0, flags);
    return now.kind == shape.kind && now.length == shape.length + delta &&
           now.emptyTag == shape.emptyTag && now.nameEnd == shape.nameEnd - tagStart;
}

// True when `edit` leaves the tag of tagLength units at tagStart, whose
// shape is `shape`, cut as before and the attribute reads back as the value
// written; with checkOthers, also no other name of the tag reads another
// value. Checked on the tag alone, so what follows it plays no part.
bool EditHolds(const WideChar* text, int32_t tagStart, int32_t tagLength, const StartTagEdit& edit,
               const TagShape& shape, uint32_t flags, const WideChar* name, size_t nameLength,
               const WideString& escaped, bool checkOthers) {
    const WideString tag(text + tagStart, size_t(tagLength));
    const int32_t at = edit.position - tagStart;
    const WideString edited = EditedTag(text, tagStart, tagLength, edit);
    const int32_t delta = int32_t(edit.text.size()) - edit.count;
    if (!CutHolds(edited, tagStart, edit, shape, flags)) return false;
    // The value's units stand between the last two quotation marks written.
    const int32_t valueStart = at + int32_t(edit.text.size() - escaped.size()) - 1;
    TokenState state = TagScan(edited.c_str(), 0, flags);
    if (!ScanAttribute(state, name, 0) || (state.scanFlags & TOKEN_QUOTED) == 0 ||
        state.tokenStart != valueStart ||
        state.tokenEnd != valueStart + int32_t(escaped.size()) - 1) {
        return false;
    }
    if (!checkOthers) return true;
    std::vector<AttributeSpan> before;
    std::vector<AttributeSpan> after;
    ReadAttributeSpans(tag.c_str(), 0, flags, before);
    ReadAttributeSpans(edited.c_str(), 0, flags, after);
    return OthersKept(edited, before, after, at, delta, name, nameLength);
}

// The edit where the scan for the name ends: its value replaced, or the
// attribute added after the tag's last name or value; `edit` says which.
StartTagEdit PlanInPlace(const WideChar* text, int32_t tagStart, int32_t tagLength,
                         bool emptyElementTag, uint32_t flags, const WideChar* name,
                         const WideString& escaped, AttributeEdit& edit) {
    TokenState state = TagScan(text, tagStart, flags);
    const bool found = ScanAttribute(state, name, 0);

    // The start tag's closing ">" (every indexed start tag ends with one).
    const int32_t tagClose = tagStart + tagLength - 1;
    edit = ATTRIBUTE_ADD;
    int32_t q = 0;
    if (found) {
        edit = ClassifyFound(text, state, name, tagStart, tagClose, flags, q);
    } else if (state.scanPos > tagClose) {
        edit = ATTRIBUTE_ADD_AT_CLOSE;
    }

    const size_t nameLength = std::char_traits<WideChar>::length(name);
    StartTagEdit planned{state.scanPos, 0, WideString()};
    WideString& newText = planned.text;
    newText.reserve(nameLength + escaped.size() + 4);
    switch (edit) {
        case ATTRIBUTE_REPLACE_VALUE:
            planned.position = state.tokenStart - q;
            planned.count = state.tokenEnd - state.tokenStart + 1 + 2 * q;
            break;
        case ATTRIBUTE_VALUE_BEFORE_CLOSE:
            planned.position = tagClose;
            break;
        case ATTRIBUTE_GIVE_VALUE:
            planned.position = state.tokenEnd + 1;
            newText += QOR_TEXT('=');
            break;
        case ATTRIBUTE_ADD_AT_CLOSE:
            planned.position = emptyElementTag ? tagClose - 1 : tagClose;
            [[fallthrough]];
        case ATTRIBUTE_ADD:
            AppendNewAttribute(newText, name, nameLength);
            break;
    }
    AppendQuotedValue(newText, escaped);
    return planned;
}

// The attribute added first, right after the tag's name.
StartTagEdit AfterTheName(const TagShape& shape, const WideChar* name, size_t nameLength,
                          const WideString& escaped) {
    StartTagEdit first{shape.nameEnd, 0, WideString()};
    first.text.reserve(nameLength + escaped.size() + 4);
    AppendNewAttribute(first.text, name, nameLength);
    AppendQuotedValue(first.text, escaped);
    return first;
}

// An attribute added right after a quote, with nothing but whitespace
// between it and the tag's closing ">" or "/>": the way a tag is built. The
// node scanner stands outside any quoted value there (none holds the
// closing ">"), the unit before a "/" stays a quote, and the scan meets the
// new name before anything else: the edit needs no check.
bool AddsAfterAQuoteAtTheClose(const WideChar* text, const StartTagEdit& edit,
                               AttributeEdit kind, int32_t tagStart, int32_t tagClose) {
    if (kind != ATTRIBUTE_ADD || edit.position <= tagStart || !IsQuote(text[edit.position - 1])) {
        return false;
    }
    int32_t p = edit.position;
    while (p < tagClose && IsXmlWhitespace(text[p])) ++p;
    return p == tagClose || (p + 1 == tagClose && text[p] == QOR_TEXT('/'));
}

}  // namespace

StartTagEdit PlanAttributeEdit(const WideChar* text, int32_t tagStart, int32_t tagLength,
                               bool emptyElementTag, uint32_t flags, const WideChar* name,
                               const WideString& escaped) {
    AttributeEdit kind = ATTRIBUTE_ADD;
    StartTagEdit planned =
        PlanInPlace(text, tagStart, tagLength, emptyElementTag, flags, name, escaped, kind);
    // An odd tag can make that edit land where it does not take effect (the
    // scan ran past the tag's ">") or change how the tag is cut (a "/" that
    // did or did not make it an empty-element tag). The attribute then goes
    // first, right after the tag's name, where the rest of the tag scans as
    // it did; failing that, the edit is refused. Only a name the scan reads
    // as one token can be read back, and only a start tag that is cut as its
    // length and emptiness say (as a parse cut it) can keep its cut: other
    // edits are made as planned, unchecked.
    const size_t nameLength = std::char_traits<WideChar>::length(name);
    if (!IsPlainName(name, nameLength) ||
        AddsAfterAQuoteAtTheClose(text, planned, kind, tagStart, tagStart + tagLength - 1)) {
        return planned;
    }
    const TagShape shape = ScanTagShape(text, tagStart, flags);
    if (shape.kind != NODE_START_TAG || shape.length != tagLength ||
        shape.emptyTag != emptyElementTag || shape.nameEnd < tagStart + 2) {
        return planned;
    }
    auto cutHolds = [&](const StartTagEdit& edit) {
        return CutHolds(EditedTag(text, tagStart, tagLength, edit), tagStart, edit, shape, flags);
    };
    if (!IsPlainName(text + tagStart + 1, size_t(shape.nameEnd - tagStart - 1))) {
        // A name such as "r?x" or "r=x" is one word to the node scanner but
        // not to the attribute scan, whose edit could land inside the name
        // or past the "/" of "/>". The attribute then goes after the whole
        // name, where the tag is cut as before, though a scan may not read
        // it back there.
        if (cutHolds(planned)) return planned;
        const StartTagEdit first = AfterTheName(shape, name, nameLength, escaped);
        return cutHolds(first) ? first : planned;
    }
    if (kind != ATTRIBUTE_ADD_AT_CLOSE &&
        EditHolds(text, tagStart, tagLength, planned, shape, flags, name, nameLength, escaped,
                  false)) {
        return planned;
    }
    const StartTagEdit first = AfterTheName(shape, name, nameLength, escaped);
    if (!EditHolds(text, tagStart, tagLength, first, shape, flags, name, nameLength, escaped,
                   true)) {
        return StartTagEdit{-1, 0, WideString()};
    }
    return first;
}

bool CXmlDoc::SetAttributeValue(int32_t index, const WideChar* name, const WideChar* value) {
    if (index == 0 || !IsOnElement()) return false;
    const WideString escaped = EscapeMarkup(value);
    ElementEntry& e = EntryAt(index);
    const StartTagEdit edit = PlanAttributeEdit(docText.c_str(), e.textStart, e.startTagLength,
                                                IsEmptyElementTag(docText, e), docFlags, name,
                                                escaped);
    if (edit.position < 0) return false;
    if (!FitsTextLimit(docText.size(), static_cast<size_t>(edit.count), edit.text.size())) {
        return false;
    }
    const int32_t delta = static_cast<int32_t>(edit.text.size()) - edit.count;
    InsertText(edit.position, edit.count, edit.text);
    e.startTagLength += delta;
    e.textLength += delta;
    ShiftFollowing(index, delta);
    return true;
}

}  // namespace qor
