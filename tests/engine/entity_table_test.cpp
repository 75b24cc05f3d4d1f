// SPDX-License-Identifier: MIT
// The shape of the named-reference table and that every entry decodes.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "common/qor_text.h"
#include "engine/entity_table.h"
#include "engine/escape.h"

namespace qor {
namespace {

struct Entry {
    WideString name;
    int code;
};

// Splits a bucket into its records, which follow each other without separators: one digit for the
// name's length, four decimal digits for the code, then the name. "30038amp30174reg" gives length
// 3, code 38, "amp", then moves on 5 + 3 = 8 units to "reg" with code 174. A zero unit ends the
// bucket, and an empty bucket gives no entries.
std::vector<Entry> BucketEntries(const WideChar* bucket) {
    std::vector<Entry> entries;
    for (const WideChar* e = bucket; *e != 0;) {
        const int length = e[0] - u'0';
        const int code = (e[1] - u'0') * 1000 + (e[2] - u'0') * 100 + (e[3] - u'0') * 10 + (e[4] - u'0');
        entries.push_back({WideString(e + 5, size_t(length)), code});
        e += 5 + length;
    }
    return entries;
}

TEST(EntityTable, HasTheShapeOfTheHashTable) {
    int entries = 0;
    int empty = 0;
    size_t largest = 0;
    for (int b = 0; b < ENTITY_BUCKET_COUNT; ++b) {
        const std::vector<Entry> bucket = BucketEntries(EntityTable[b]);
        entries += int(bucket.size());
        empty += bucket.empty() ? 1 : 0;
        largest = std::max(largest, bucket.size());
        for (const Entry& e : bucket) {
            SCOPED_TRACE(testing::PrintToString(e.name));
            // A name's bucket is the sum of its character codes modulo the bucket count. "amp" (97
            // + 109 + 112) and "reg" (114 + 101 + 103) both sum to 318, so they share bucket 58.
            int sum = 0;
            for (WideChar c : e.name) {
                EXPECT_FALSE(c >= u'A' && c <= u'Z') << "names are stored in lower case";
                sum += c;
            }
            EXPECT_EQ(sum % ENTITY_BUCKET_COUNT, b) << "each name lies in its bucket";
            EXPECT_GE(e.name.size(), 1u);
            EXPECT_LE(e.name.size(), 8u);
        }
    }
    EXPECT_EQ(entries, 253);
    EXPECT_EQ(empty, 37);
    EXPECT_LE(largest, 6u);
    EXPECT_EQ(WideString(EntityTable[58]), WideString(QT("30038amp30174reg")));
}

TEST(EntityTable, EveryEntryDecodesToItsCodePoint) {
    std::set<WideString> seen;
    for (int b = 0; b < ENTITY_BUCKET_COUNT; ++b) {
        const std::vector<Entry> bucket = BucketEntries(EntityTable[b]);
        for (size_t i = 0; i < bucket.size(); ++i) {
            const Entry& e = bucket[i];
            SCOPED_TRACE(testing::PrintToString(e.name));
            // Names differing only in capitals are stored as two neighbouring entries with the
            // same lower-case name, such as yuml for 376 and 255. Their order carries the meaning,
            // so sorting a bucket differently could swap them.
            const bool pairFirst = i + 1 < bucket.size() && bucket[i + 1].name == e.name;
            const bool pairSecond = i > 0 && bucket[i - 1].name == e.name;
            // The capital variant comes first: it is what any capital selects.
            WideString reference = QT("&") + e.name + QT(";");
            // Index 1 is the first letter after the ampersand; taking off 32 turns y into Y.
            if (pairFirst) reference[1] = WideChar(reference[1] - (u'a' - u'A'));
            const WideString decoded = UnescapeMarkup(reference.data(), int32_t(reference.size()));
            EXPECT_EQ(decoded, WideString(1, WideChar(e.code)));
            if (!pairFirst && !pairSecond) {
                // Equal names have equal sums and so share a bucket; this catches a repeat that is
                // not next to its twin.
                EXPECT_TRUE(seen.insert(e.name).second) << "a name appears once unless paired";
            }
        }
    }
    const WideString pairs = QT("&Yuml;&yuml;&OElig;&Dagger;&Prime;");
    EXPECT_EQ(UnescapeMarkup(pairs.data(), int32_t(pairs.size())),
              WideString(QT("\u0178\u00FF\u0152\u2021\u2033")));
}

// The table is generated from this list; every name, written as listed,
// decodes to its code point.
TEST(EntityTable, EveryListedNameDecodesAsWritten) {
    // The path is fixed at compile time, so the test needs the source tree at hand when it runs.
    std::ifstream list(QOR_SOURCE_DIR "/tools/codegen/html401-entities.tsv");
    ASSERT_TRUE(list.is_open());
    int names = 0;
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        int code = 0;
        // Only the first two fields are read; anything after the code on a line is ignored.
        fields >> name >> code;
        SCOPED_TRACE(name);
        const WideString reference = QT("&") + WideString(name.begin(), name.end()) + QT(";");
        EXPECT_EQ(UnescapeMarkup(reference.data(), int32_t(reference.size())),
                  WideString(1, WideChar(code)));
        ++names;
    }
    // Equals the entry count of the table, so a shortened list cannot pass unnoticed.
    EXPECT_EQ(names, 253);
}

}  // namespace
}  // namespace qor
