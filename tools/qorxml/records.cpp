// SPDX-License-Identifier: MIT
#include "tools/qorxml/records.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/codepages/utf8_text.h"

namespace qorxml {

namespace {

// How much of a long line the report shows around the fault, in characters.
constexpr int64_t CONTEXT_BEFORE = 50;
// The whole window, the offset's own character included: for an offset 200 characters into a
// 500-character line it runs from character 150 up to, not including, 250, so 50 come before the
// offset's and 49 after it.
constexpr int64_t CONTEXT_WIDTH = 100;

// Works in one pass from left to right and never looks again at what it has put out, so "&amp;lt;"
// becomes "&lt;" and not "<". An ampersand that begins none of the five entities, a numeric
// reference for instance, is copied as it stands.
std::string Unescape(const std::string& value) {
    static const std::pair<const char*, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&apos;", '\''}, {"&quot;", '"'}};
    std::string out;
    for (size_t i = 0; i < value.size();) {
        bool replaced = false;
        if (value[i] == '&') {
            for (const auto& [entity, c] : kEntities) {
                // compare() cuts its range at the end of the value, so an entity broken off there
                // ("&l") just compares unequal and is copied character by character.
                if (value.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                    out += c;
                    i += std::char_traits<char>::length(entity);
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += value[i++];
    }
    return out;
}

bool IsLowSurrogate(qor::WideChar c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The character (one unit, or a surrogate pair) at unit i as UTF-8, made
// visible; advances i past it.
std::string CharacterAt(const qor::WideString& text, size_t& i) {
    // Two units are taken only for a high surrogate directly followed by a low one. A surrogate
    // without its partner goes through as a single unit, so i moves on in every case and the
    // caller's loop ends.
    size_t length = i + 1 < text.size() && text[i] >= 0xD800 && text[i] <= 0xDBFF &&
                            IsLowSurrogate(text[i + 1])
                        ? 2
                        : 1;
    std::string c = qor::platform::ToUtf8(text.data() + i, length);
    i += length;
    return Visible(c);
}

std::string NodeKind(const std::string& type) {
    if (type == "start_tag") return "a start tag";
    if (type == "end_tag") return "an end tag";
    if (type == "cdata_section") return "a CDATA section";
    if (type == "processing_instruction") return "a processing instruction";
    if (type == "comment") return "a comment";
    if (type == "document_type") return "the document type declaration";
    // Also the answer when the record has no type attribute, since Value() then gives an empty
    // string.
    return "a tag";
}

std::string UnitsOf(const Record& record) {
    std::string encoding = record.Value("encoding");
    // rfind with position 0 tries only the start of the string, so this is a prefix test:
    // "UTF-16LE" counts two-byte units, while "UTF-8" or an empty encoding counts bytes.
    return encoding.rfind("UTF-16", 0) == 0 ? "two-byte units" : "bytes";
}

}  // namespace

std::string Record::Value(const char* attribute) const {
    for (const auto& [key, value] : attributes) {
        // The first attribute of that name wins if it occurs twice. An absent attribute and an
        // empty one look the same to the caller.
        if (key == attribute) return value;
    }
    return std::string();
}

int64_t Record::Number(const char* attribute) const {
    for (const auto& [key, value] : attributes) {
        if (key != attribute) continue;
        // strtoll would read an empty value as 0 and stop at its end, which the test below would
        // accept as a number.
        if (value.empty()) return -1;
        char* end = nullptr;
        long long number = std::strtoll(value.c_str(), &end, 10);
        // The whole value must be used up: "12" gives 12, "12x" gives -1. A number too large for
        // strtoll comes back as the largest long long, which TextPlaces later clamps to the text's
        // length.
        return *end == '\0' ? number : -1;
    }
    return -1;
}

// Scans the log as a flat run of tags, without nesting. For <read encoding="UTF-8" length="5"/>
// the name ends at the first space, each turn of the inner loop starts on the space before an
// attribute and ends just after its closing quote, and the '/' ends the loop. The log must have
// one space before each attribute and none before the '/', because the search for an attribute's
// equals sign does not stop at the end of the tag.
std::vector<Record> ReadRecords(const qor::WideString& log) {
    const std::string text = qor::platform::ToUtf8(log.data(), log.size());
    std::vector<Record> records;
    size_t i = 0;
    while ((i = text.find('<', i)) != std::string::npos) {
        Record record;
        size_t end = i + 1;
        while (end < text.size() && text[end] != ' ' && text[end] != '/' && text[end] != '>') ++end;
        record.name = text.substr(i + 1, end - i - 1);
        i = end;
        // Attributes: name="value", the value escaped and free of quotes.
        while (i < text.size() && text[i] == ' ') {
            size_t equals = text.find("=\"", i);
            if (equals == std::string::npos) break;
            // Values are passed over from quote to quote, so a '/' or '>' inside one does not end
            // the tag.
            size_t close = text.find('"', equals + 2);
            if (close == std::string::npos) break;
            record.attributes.emplace_back(text.substr(i + 1, equals - i - 1),
                                           Unescape(text.substr(equals + 2, close - equals - 2)));
            i = close + 1;
        }
        size_t tagEnd = text.find('>', i);
        // A log cut off inside a tag ends the scan here, and the record is still kept with the
        // attributes read so far.
        i = tagEnd == std::string::npos ? text.size() : tagEnd + 1;
        records.push_back(std::move(record));
    }
    return records;
}

std::string Visible(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    // Room for the longest reference, six characters such as "&#x9F;", and the closing zero.
    char reference[8];
    for (size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        // 0x100 is above every byte value and so means "nothing to replace".
        unsigned code = 0x100;
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) {
            // Testing single bytes is enough here, because in UTF-8 these values never occur
            // inside a longer sequence. Escape, 0x1B, becomes "&#x1B;".
            code = c;
        } else if (c == 0xC2 && i + 1 < utf8.size() &&
                   static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            // U+0080 to U+009F are written in UTF-8 as 0xC2 and a second byte equal to the code
            // point, so that byte is the code. Stepping i past it keeps it from being copied as
            // well.
            code = static_cast<unsigned char>(utf8[++i]);
        }
        if (code == 0x100) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(reference, sizeof reference, "&#x%02X;", code);
            out += reference;
        }
    }
    return out;
}

void TextPlaces::IndexLines() {
    // The index always holds at least the 0 of the first line once made, so an empty one means not
    // made yet. It is never made again, so the text must not change while this object is in use.
    if (!lineStarts.empty()) return;
    lineStarts.push_back(0);
    for (size_t i = 0; i < sourceText.size(); ++i) {
        // The CR of a CR LF is passed over and the LF makes the entry: "a", CR, LF, "b" gives the
        // starts 0 and 3. A text that ends in a line break gets a last, empty line starting at its
        // length.
        if (sourceText[i] == u'\n' || (sourceText[i] == u'\r' && (i + 1 == sourceText.size() || sourceText[i + 1] != u'\n'))) {
            lineStarts.push_back(static_cast<int64_t>(i + 1));
        }
    }
}

size_t TextPlaces::LineOf(int64_t offset) {
    IndexLines();
    auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
    return static_cast<size_t>(after - lineStarts.begin()) - 1;
}

std::string TextPlaces::Place(int64_t offset) {
    // The text's length itself is allowed: it is the place just after the last character.
    offset = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(sourceText.size()));
    size_t line = LineOf(offset);
    // Records come mostly in text order, many on one long line: count on
    // from the last place where it lies on the same line before this one.
    int64_t from = lineStarts[line];
    int64_t column = 1;
    // Going back on the line, or to another line, counts again from the line's start. The cache
    // therefore only saves work and never changes the answer.
    if (cachedLine == line && cachedOffset <= offset) {
        from = cachedOffset;
        column = cachedColumn;
    }
    for (int64_t i = from; i < offset; ++i) {
        // Units are counted except low surrogates, so a pair adds one column. A low surrogate at
        // the very start of a line has no partner on that line and counts by itself.
        if (!IsLowSurrogate(sourceText[static_cast<size_t>(i)]) || i == lineStarts[line]) ++column;
    }
    cachedLine = line;
    cachedOffset = offset;
    cachedColumn = column;
    return std::to_string(line + 1) + ":" + std::to_string(column);
}

std::pair<std::string, std::string> TextPlaces::LineWithCaret(int64_t offset) {
    offset = std::clamp<int64_t>(offset, 0, static_cast<int64_t>(sourceText.size()));
    // LineOf() makes the index when needed, so this may be called without Place() before it.
    const size_t lineStart = static_cast<size_t>(lineStarts[LineOf(offset)]);
    auto isLineEnd = [&](size_t i) {
        return i >= sourceText.size() || sourceText[i] == u'\n' || sourceText[i] == u'\r';
    };
    // The window: up to CONTEXT_BEFORE characters before the offset's, and
    // up to CONTEXT_WIDTH in all, never beyond the line.
    size_t from = static_cast<size_t>(offset);
    for (int64_t n = 0; n < CONTEXT_BEFORE && from > lineStart; ++n) {
        --from;
        // Landing on the second half of a pair, step over the first half too, so that the window
        // does not begin inside a character.
        if (from > lineStart && IsLowSurrogate(sourceText[from])) --from;
    }
    std::vector<std::string> characters;
    size_t caret = 0;
    size_t to = from;
    while (!isLineEnd(to) && static_cast<int64_t>(characters.size()) < CONTEXT_WIDTH) {
        // Ends as the index of the last character that starts at or before offset. An offset on
        // the second unit of a pair thus points at the whole pair.
        if (to <= static_cast<size_t>(offset)) caret = characters.size();
        characters.push_back(CharacterAt(sourceText, to));
    }
    // The offset lies on the line break or at the end of the text, so the loop never went past it:
    // the caret goes one place after the last character shown.
    if (static_cast<size_t>(offset) >= to) caret = characters.size();
    std::string shown = from > lineStart ? "..." : "";
    // Three spaces answer the three dots, which keeps the caret line in step with the text line.
    std::string marker = from > lineStart ? "   " : "";
    for (size_t i = 0; i < characters.size(); ++i) {
        shown += characters[i];
        if (i >= caret) continue;
        // A tab stays a tab so that the caret lines up under it; a
        // character reference takes its own width, any other character one.
        const std::string& c = characters[i];
        // An '&' from the text is one byte long and takes one space; a reference made by
        // Visible(), such as "&#x1B;", takes six. Any other character of several bytes still takes
        // one.
        marker += c == "\t" ? std::string("\t")
                             : std::string(c.size() > 1 && c[0] == '&' ? c.size() : 1, ' ');
    }
    if (!isLineEnd(to)) shown += "...";
    return {shown, marker + "^"};
}

std::string Describe(const Record& record, TextPlaces& places, int64_t textLength) {
    const std::string& name = record.name;
    std::string what = DescribeBriefly(record);
    if (name == "first_tag_syntax" || name == "exclamation_tag_syntax" ||
        name == "comment_tag_syntax" || name == "cdata_section_syntax" ||
        name == "doctype_tag_syntax") {
        return what + "; the tag is skipped";
    }
    if (name == "unterminated_tag_syntax") return what + "; it is dropped";
    if (name == "lone_end_tag") return what + "; it is ignored";
    if (name == "unended_start_tag") {
        int64_t closed = record.Number("offset2");
        // offset2 is the '/' of the end tag, so the '<' to show is one unit before it. In
        // "<a><b></a>" the '/' is unit 7, and Place(6) gives 1:7. Values below 1 cover both an
        // absent offset2, read as -1, and 0, which has no unit before it.
        std::string how = closed >= textLength || closed < 1
                              ? "at the end of the text"
                              : "by the end tag at " + places.Place(closed - 1);
        return what + "; closed empty " + how + ", its content moved up after it";
    }
    if (name == "root_has_sibling") return what + "; a load takes none";
    return what;
}

// Tag names, messages and encodings can carry text from outside, so they pass through Visible()
// before they join the sentence. An absent attribute leaves a gap in the wording and is no error.
std::string DescribeBriefly(const Record& record) {
    const std::string& name = record.name;
    const std::string tag = Visible(record.Value("tagname"));
    if (name == "first_tag_syntax") return "'<' followed by something that begins no tag";
    if (name == "exclamation_tag_syntax") {
        return "'<!' followed by neither '--', '[CDATA[' nor 'DOCTYPE'";
    }
    if (name == "comment_tag_syntax") return "'<!-' not followed by a second '-'";
    if (name == "cdata_section_syntax") return "'<![' not followed by 'CDATA['";
    if (name == "doctype_tag_syntax") {
        return "a declaration in the document type declaration that begins with none of "
               "'<!--', '<!ELEMENT', '<!ATTLIST', '<!ENTITY', '<!NOTATION'";
    }
    if (name == "unterminated_tag_syntax") {
        return "the text ends inside " + NodeKind(record.Value("type"));
    }
    if (name == "lone_end_tag") return "end tag </" + tag + "> matches no open element";
    if (name == "unended_start_tag") return "start tag <" + tag + "> is never ended";
    if (name == "no_root_element") return "the text holds no element";
    if (name == "root_has_sibling") return "more than one top-level element";
    if (name == "file_error") {
        return "cannot be read: " + Visible(record.Value("msg")) + " (error " + record.Value("n") + ")";
    }
    if (name == "bom") return "byte-order mark";
    if (name == "read") {
        std::string encoding = record.Value("encoding");
        // Length 12 with encoding "UTF-16LE" gives "read 12 two-byte units as UTF-16LE"; without
        // an encoding it gives "read 12 bytes, encoding not known yet".
        return "read " + record.Value("length") + " " + UnitsOf(record) +
               (encoding.empty() ? ", encoding not known yet" : " as " + Visible(encoding));
    }
    if (name == "nulls_removed") return record.Value("count") + " zero units removed";
    if (name == "endian_swap") return "big-endian UTF-16 put into machine order";
    if (name == "utf8_detection") return "no encoding marked or declared: the bytes were tested for UTF-8";
    if (name == "converted_to") return "decoded into " + record.Value("length") + " UTF-16 units";
    // Records of writing, or of a later version: as they stand.
    std::string text = Visible(name);
    // A record named x with a="1" and b="2" comes out as "x a=1 b=2", so a kind without wording of
    // its own still shows all it holds.
    for (const auto& [attribute, value] : record.attributes) {
        text += " " + Visible(attribute) + "=" + Visible(value);
    }
    return text;
}

// Goes by the exact name alone. A new kind of parser record has to be added to this list as well
// as to the wording in DescribeBriefly() and the legend.
bool IsParserRecord(const Record& record) {
    static const char* const kParser[] = {
        "first_tag_syntax", "exclamation_tag_syntax", "comment_tag_syntax",
        "cdata_section_syntax", "doctype_tag_syntax", "unterminated_tag_syntax",
        "lone_end_tag", "unended_start_tag", "no_root_element", "root_has_sibling"};
    return std::find(std::begin(kParser), std::end(kParser), record.name) != std::end(kParser);
}

// text must be the decoded text that the records' offsets were counted in, or the lines and
// columns shown will not fit.
std::string Explain(const std::string& file, const std::vector<Record>& records,
                    const qor::WideString& text) {
    // One object serves all the records, so the line index is made at most once and the column
    // count can carry on from one record to the next.
    TextPlaces places(text);
    const std::string shownFile = Visible(file);
    std::string report;
    for (const Record& record : records) {
        if (record.name == "file_error") continue;
        int64_t offset = record.Number("offset");
        std::string what = Describe(record, places, static_cast<int64_t>(text.size()));
        // Number() gives -1 for a record without an offset, which is how records about the file as
        // a whole get a line with no place.
        if (offset < 0) {
            report += shownFile + ": " + what + "\n";
            continue;
        }
        report += shownFile + ":" + places.Place(offset) + ": " + what + "\n";
        auto [line, caret] = places.LineWithCaret(offset);
        // Both lines get the same indent, which keeps the caret under its character.
        report += "  " + line + "\n  " + caret + "\n";
    }
    return report;
}

// The header's extern declaration gives this constant external linkage; a const at namespace scope
// would otherwise be local to its source file. The pieces below join into one string, so each line
// needs its own line feed.
const char* const RECORD_LEGEND =
    "Result records, as check prints them (offsets count UTF-16 units of the decoded\n"
    "text from 0; --explain turns them into lines and columns):\n"
    "  bom                          the file begins with a byte-order mark\n"
    "  read encoding length         the file was read: its encoding as far as known, and\n"
    "                               its length in bytes (two-byte units after a UTF-16 mark)\n"
    "  nulls_removed count          zero bytes (units) were removed from what was read\n"
    "  endian_swap                  big-endian UTF-16 was put into machine order\n"
    "  utf8_detection               nothing named the encoding: the bytes were tested\n"
    "                               for UTF-8 (read's encoding says the answer)\n"
    "  converted_to encoding length the text was decoded into length UTF-16 units\n"
    "  file_error msg n             the file could not be read: the system's message, code\n"
    "  first_tag_syntax offset      a '<' followed by something that begins no tag\n"
    "  exclamation_tag_syntax offset  '<!' followed by neither '--', '[' nor 'D'\n"
    "  comment_tag_syntax offset    '<!-' not followed by '-'\n"
    "  cdata_section_syntax offset  '<![' not followed by 'C'\n"
    "  doctype_tag_syntax offset    a bad declaration inside the document type declaration\n"
    "                               (those five: the tag is skipped)\n"
    "  unterminated_tag_syntax type offset  the text ends inside a node of that type\n"
    "                               (start_tag, end_tag, comment, ...), which is dropped\n"
    "  lone_end_tag tagname offset  an end tag that matches no open element: ignored\n"
    "  unended_start_tag tagname offset offset2  a start tag never ended: it is closed\n"
    "                               empty and its content moves up after it. offset is its\n"
    "                               '<'; offset2 is where it was closed: the '/' of the end\n"
    "                               tag of an enclosing element, or the text's length when\n"
    "                               the text ended first\n"
    "  no_root_element              the text holds no element\n"
    "  root_has_sibling             more than one top-level element\n"
    "Any of the parser's records (first_tag_syntax to root_has_sibling) makes the text\n"
    "not well-formed: format, equal and encrypt do not load it; repair does.\n";

}  // namespace qorxml
