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

// Appends a record without attributes under the same limit ("bom",
// "utf8_detection" and the reader's "endian_swap").
void AppendBareResult(ResultLog& log, const WideChar* name);

}  // namespace qor
