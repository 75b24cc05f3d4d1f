// SPDX-License-Identifier: MIT
// The node scanner and the element-level parse.
#pragma once

#include <cstdint>

#include "engine/result_log.h"
#include "engine/tokenizer.h"

namespace qor {

class CXmlDoc;

enum : int32_t {
    NODE_END_TAG = 0,
    NODE_START_TAG = 1,
    NODE_TEXT = 2,
    NODE_WHITESPACE = 4,
    NODE_CDATA = 8,
    NODE_PI = 16,
    NODE_COMMENT = 32,
    NODE_DOCTYPE = 64,
    NODE_ERROR = -1,
    NODE_END = -2,
};

enum : uint32_t {
    NODE_EMPTY_TAG = 0x10000,   // the start tag ends with "/>"
};

struct NodeInfo {
    int32_t kind = 0;
    int32_t start = 0;
    int32_t length = 0;
    uint32_t nodeFlags = 0;
    ResultLog scratchLog;
};

// Cuts the next node from state.scanPos; returns its kind (also in
// node.kind) and leaves scanPos where the next node begins. At the end of
// the text (or at a zero unit) it returns NODE_END with length 0. Syntax
// errors are recorded in node.scratchLog, which the caller empties. After
// a start tag, an end tag or a processing instruction the state's token is
// the tag's name.
int32_t ScanNode(TokenState& state, NodeInfo& node);

// ScanNode without its fast path for the common nodes (start and end tags,
// text, whitespace): the full state machine alone. The two cut every text
// the same; tests hold ScanNode to it.
int32_t ScanNodeByMachine(TokenState& state, NodeInfo& node);

// Links the document's elements into its table; returns the index of the
// first element, 0 when there is none.
int32_t ParseElements(CXmlDoc& doc, TokenState& state);

}  // namespace qor
