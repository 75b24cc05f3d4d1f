// SPDX-License-Identifier: MIT
// The shape of the packed encoding-name table, checked over the table itself.
#include <gtest/gtest.h>

#include "common/qor_text.h"

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "encoding/code_page_lookup.h"
#include "encoding/encoding_table.h"

namespace {

using qor::WideChar;
using qor::WideString;

// One name taken out of a packed bucket, with the code page stored in front of it.
struct Entry {
    WideString name;
    int32_t codePage;
};

// Reads a fixed-width decimal field, so leading zeros count as digits: "09" gives 9. A character
// that is no digit is reported but does not stop the sum, because the fatal ASSERT forms cannot be
// used in a function that returns a value.
int32_t Digits(const WideChar* text, int count) {
    int32_t value = 0;
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(text[i] >= QT('0') && text[i] <= QT('9'));
        value = value * 10 + (text[i] - QT('0'));
    }
    return value;
}

// Each entry is a length, a code page and then the name, with no separator. In "0920001x-cp20001"
// the length is 9, the page 20001 and the name the nine characters that follow. An empty bucket
// gives an empty list.
std::vector<Entry> UnpackBucket(const WideChar* bucket) {
    std::vector<Entry> entries;
    WideString text(bucket);
    size_t pos = 0;
    while (pos < text.size()) {
        int32_t length = Digits(text.data() + pos, qor::ENCODING_LENGTH_DIGITS);
        int32_t codePage = Digits(text.data() + pos + qor::ENCODING_LENGTH_DIGITS,
                                  qor::ENCODING_CODE_PAGE_DIGITS);
        pos += qor::ENCODING_LENGTH_DIGITS + qor::ENCODING_CODE_PAGE_DIGITS;
        // A length that runs past the bucket would otherwise go unnoticed here, since substr cuts
        // its count to what is left.
        EXPECT_LE(pos + length, text.size());
        entries.push_back({text.substr(pos, length), codePage});
        pos += length;
    }
    return entries;
}

// These totals change with the list of names, so an added name means new figures here. The set
// counts a code page once however many names share it.
TEST(EncodingTable, HoldsTheFiguresOfItsDesign) {
    int names = 0, emptyBuckets = 0;
    size_t largest = 0;
    std::set<int32_t> codePages;
    for (const WideChar* bucket : qor::EncodingTable) {
        std::vector<Entry> entries = UnpackBucket(bucket);
        names += static_cast<int>(entries.size());
        emptyBuckets += entries.empty() ? 1 : 0;
        largest = std::max(largest, entries.size());
        for (const Entry& e : entries) codePages.insert(e.codePage);
    }
    EXPECT_EQ(names, 365);
    EXPECT_EQ(codePages.size(), 110u);
    EXPECT_EQ(emptyBuckets, 17);
    EXPECT_LE(largest, 6u);
    EXPECT_EQ(WideString(qor::EncodingTable[154]),
              QT("1620127iso_646.irv:19911351932windows-519320920001x-cp20001"));
}

TEST(EncodingTable, StoresEachNameInItsBucketInNameOrder) {
    for (int b = 0; b < qor::ENCODING_BUCKET_COUNT; ++b) {
        std::vector<Entry> entries = UnpackBucket(qor::EncodingTable[b]);
        for (size_t i = 0; i < entries.size(); ++i) {
            const WideString& name = entries[i].name;
            SCOPED_TRACE(std::string(name.begin(), name.end()));
            // The bucket is the sum of the name's units modulo the bucket count. The units of
            // x-cp20001 add up to 619, which leaves 154 for 155 buckets.
            uint32_t sum = 0;
            for (WideChar c : name) {
                sum += c;
                EXPECT_FALSE(c >= QT('A') && c <= QT('Z'));
                EXPECT_LT(c, 0x80);
            }
            EXPECT_EQ(sum % qor::ENCODING_BUCKET_COUNT, static_cast<uint32_t>(b));
            if (i > 0) {
                // The strict comparison also rules out a name stored twice, since equal names have
                // equal sums and would meet in one bucket.
                EXPECT_LT(entries[i - 1].name, name);
            }
        }
    }
}

TEST(EncodingTable, EveryNameLooksUpToItsCodePage) {
    for (const WideChar* bucket : qor::EncodingTable) {
        for (const Entry& e : UnpackBucket(bucket)) {
            SCOPED_TRACE(std::string(e.name.begin(), e.name.end()));
            EXPECT_EQ(qor::LookupCodePage(e.name.c_str()), e.codePage);
        }
    }
}

// The table is generated from this list: every listed name, exactly as
// written (the quotes keep a trailing space), looks up to its code page.
TEST(EncodingTable, EveryListedNameLooksUpToItsCodePage) {
    std::ifstream list(QOR_SOURCE_DIR "/tools/codegen/encoding_names.tsv");
    ASSERT_TRUE(list.is_open());
    int names = 0;
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        // The shortest line has a tab and two quotes after the number. This check also keeps the
        // subtraction below from wrapping around.
        ASSERT_GE(line.size(), tab + 3) << line;
        const int32_t codePage = std::stoi(line.substr(0, tab));
        // Drops the quote on either side: for 1252, a tab and "abc" in quotes, the tab is at 4 and
        // the size is 10, so three characters are taken from position 6.
        const std::string name = line.substr(tab + 2, line.size() - tab - 3);
        SCOPED_TRACE(name);
        EXPECT_EQ(qor::LookupCodePage(WideString(name.begin(), name.end()).c_str()), codePage);
        ++names;
    }
    EXPECT_EQ(names, 365);
}

}  // namespace
