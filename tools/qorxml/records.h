// SPDX-License-Identifier: MIT
// The result records as qorxml shows them: read back from a result log,
// described in words, placed by line and column, and made safe to print.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/wide_string.h"

namespace qorxml {

// One record of a result log: its name and its attributes in order, the
// values unescaped, all in UTF-8.
struct Record {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;

    // The value of an attribute; empty when the record has none of that name.
    std::string Value(const char* attribute) const;
    // An attribute read as a number; -1 when absent or not a number.
    int64_t Number(const char* attribute) const;
};

// The records of a log, in order.
std::vector<Record> ReadRecords(const qor::WideString& log);

// Text for a terminal or a log file: control characters (below U+0020
// but tab, line feed and carriage return; U+007F; U+0080 to U+009F) become
// character references, so that no file can drive the terminal.
std::string Visible(const std::string& utf8);

// Lines and columns of a text, counted in characters (a surrogate pair is
// one) from 1; a line ends at LF, CR LF or a lone CR.
class TextPlaces {
public:
    explicit TextPlaces(const qor::WideString& text) : sourceText(text) {}
    // "LINE:COLUMN" of a unit offset (at most the text's length).
    std::string Place(int64_t offset);
    // The line holding offset, cut to a window around it, and a second line
    // with a caret under the offset's character.
    std::pair<std::string, std::string> LineWithCaret(int64_t offset);

private:
    void IndexLines();
    size_t LineOf(int64_t offset);

    const qor::WideString& sourceText;
    std::vector<int64_t> lineStarts;  // made on first use
    // The last place asked for.
    size_t cachedLine = static_cast<size_t>(-1);
    int64_t cachedOffset = 0;
    int64_t cachedColumn = 1;
};

// What a record says, in words: what happened and, for the parser's
// faults, how the parser repaired it. places gives the line and column of
// a second offset.
std::string Describe(const Record& record, TextPlaces& places, int64_t textLength);

// The same, without the repair: for one-line messages.
std::string DescribeBriefly(const Record& record);

// True for the records of the parser (faults it repaired), as against the
// reader's.
bool IsParserRecord(const Record& record);

// The report of --explain: one line per record, "FILE:LINE:COLUMN: what"
// (or "FILE: what" for records without a place), each placed one followed
// by its line of text and a caret under the column. "file_error" records
// are left out: the failure is reported on a line of its own.
std::string Explain(const std::string& file, const std::vector<Record>& records,
                    const qor::WideString& text);

// The legend of the record kinds, for --help.
extern const char* const RECORD_LEGEND;

}  // namespace qorxml
