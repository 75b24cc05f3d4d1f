// SPDX-License-Identifier: MIT
// Result records: a run of empty-element tags describing what a parse or a
// file step found and did.
#pragma once

#include <cstdint>

#include "runtime/wide_string.h"

namespace qor {

using ResultLog = WideString;

constexpr size_t RESULT_LOG_LIMIT = 1000;

enum : uint32_t {
    RESULT_COUNT = 0x1,
    RESULT_TYPE = 0x2,
    RESULT_N = 0x4,
    RESULT_ENCODING = 0x8,
    RESULT_LENGTH = 0x10,
    RESULT_UPDATE = 0x20,
    RESULT_MSG = 0x40,
};

// Appends a record (or, with RESULT_UPDATE, sets attributes on the first
// record of that name). Adds nothing once the log holds RESULT_LOG_LIMIT
// units. text may be null; number goes to "offset" unless -1 (or to
// n/count/length by flag); number2 goes to "offset2" unless -1.
void AppendResult(ResultLog& log, const WideChar* name, const WideChar* text,
                  uint32_t flags, int32_t number, int32_t number2);

// The kinds of record, one for each name a record can have. A kind's row in
// the record table gives its name and the flags that name its attributes.
enum ResultKind : int32_t {
    RECORD_FIRST_TAG_SYNTAX,
    RECORD_EXCLAMATION_TAG_SYNTAX,
    RECORD_COMMENT_TAG_SYNTAX,
    RECORD_CDATA_SECTION_SYNTAX,
    RECORD_DOCTYPE_TAG_SYNTAX,
    RECORD_UNTERMINATED_TAG_SYNTAX,
    RECORD_LONE_END_TAG,
    RECORD_UNENDED_START_TAG,
    RECORD_NO_ROOT_ELEMENT,
    RECORD_ROOT_HAS_SIBLING,
    RECORD_FILE_ERROR,
    RECORD_BOM,
    RECORD_READ,
    RECORD_NULLS_REMOVED,
    RECORD_ENDIAN_SWAP,
    RECORD_UTF8_DETECTION,
    RECORD_CONVERTED_TO,
    RECORD_CONVERTED_FROM,
    RECORD_CONVERSION_LOSS,
    RECORD_WRITE,
    RECORD_KIND_COUNT,
};

struct ResultRecordRow {
    ResultKind kind;
    const WideChar* name;  // the record's name in the log
    uint32_t flags;        // AppendResult flags: what its text and number are
};

// The row of the record table for `kind` (below RECORD_KIND_COUNT).
const ResultRecordRow& ResultRecordOf(ResultKind kind);

// A record of `kind` without attributes, under the same limit.
void AppendRecord(ResultLog& log, ResultKind kind);

// A record of a syntax fault in a parsed text: "offset" is where its node
// began.
void AppendRecordAt(ResultLog& log, ResultKind kind, int32_t offset);

// A record with its text attribute (null for none) and its number, named by
// the kind's flags: "tagname" and "offset" for the parser's records, with
// "offset2" when offset2 is not -1; "encoding" or "msg" and "length", "n"
// or "count" for a file step's.
void AppendRecord(ResultLog& log, ResultKind kind, const WideChar* text, int32_t number,
                  int32_t offset2 = -1);

// Sets the text attribute of the first record of `kind` already in the log;
// the log is unchanged when there is none.
void UpdateRecord(ResultLog& log, ResultKind kind, const WideChar* text);

}  // namespace qor
