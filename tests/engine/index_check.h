// SPDX-License-Identifier: MIT
// The shared index check as a GoogleTest assertion, and the entries a test
// expects, every field of each.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/index_check.h"

namespace qor {

// An empty string from FindIndexFault means no fault; otherwise its text becomes the failure
// message, so EXPECT_TRUE prints what is wrong.
inline testing::AssertionResult IndexIsConsistent(const CXmlDoc& doc) {
    const std::string fault = FindIndexFault(doc);
    if (fault.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << fault;
}

// Rows are filled by position, so the order of the fields here is the order of the numbers in the
// tests' tables.
struct EntryRow {
    int32_t index, textStart, textLength, startTag, endTag, depth;
    uint32_t flags;
    int32_t parent, firstChild, nextSibling, prevSibling;
};

// Only the listed entries are compared, each found by its own index; the number of entries is not
// checked here. EXPECT is used, so one wrong field does not hide the next.
inline void ExpectEntries(const CXmlDoc& doc, const std::vector<EntryRow>& rows) {
    for (const EntryRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "entry " << row.index);
        const ElementEntry& e = doc.EntryAt(row.index);
        EXPECT_EQ(e.textStart, row.textStart);
        EXPECT_EQ(e.textLength, row.textLength);
        EXPECT_EQ(e.startTagLength, row.startTag);
        EXPECT_EQ(e.endTagLength, row.endTag);
        EXPECT_EQ(e.depth, row.depth);
        EXPECT_EQ(e.flags, row.flags);
        EXPECT_EQ(e.parent, row.parent);
        EXPECT_EQ(e.firstChild, row.firstChild);
        EXPECT_EQ(e.nextSibling, row.nextSibling);
        EXPECT_EQ(e.prevSibling, row.prevSibling);
    }
}

}  // namespace qor
