// SPDX-License-Identifier: MIT
// The hand-picked invalid and edge inputs of the system reference (invalid
// UTF-8, lone surrogates, bad double-byte pairs, best fit, combining marks,
// UTF-7), each against the recorded result.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/codepages/code_page_conversion.h"
#include "platform/reference_dump.h"

namespace {

using qor::WideChar;
using qor::platform::MultiByteToWideChar;
using qor::platform::WideCharToMultiByte;
using qor::test::RecordedConversion;

// Builds the trace label from the code page, the direction and the input in hex, so that a failed
// check names its case. A decode of the bytes 82 A0 on 932 reads "932 decode of 82A0".
std::string Describe(const RecordedConversion& record) {
    std::string text = std::to_string(record.codePage) + (record.decode ? " decode" : " encode");
    static const char digits[] = "0123456789ABCDEF";
    text += " of ";
    if (record.decode) {
        // The loop variable is unsigned because a plain char may be signed, and a byte such as 82
        // would then give a negative index into digits.
        for (unsigned char c : record.bytes) text += {digits[c >> 4], digits[c & 15]};
    } else {
        for (char16_t u : record.units) {
            // The shifts 12, 8, 4 and 0 put the highest digit first, so U+3042 reads 3042.
            for (int shift = 12; shift >= 0; shift -= 4) text += digits[(u >> shift) & 15];
        }
    }
    return text;
}

TEST(CodePageCases, GiveTheRecordedResultForEveryHandPickedInput) {
    const std::vector<RecordedConversion> cases = qor::test::ReadReferenceCases();
    // A short or empty case list would let the loop pass with little or nothing checked, so the
    // count is pinned and has to change along with the recorded cases.
    ASSERT_EQ(cases.size(), 78u);
    for (const RecordedConversion& record : cases) {
        SCOPED_TRACE(Describe(record));
        if (record.decode) {
            WideChar out[64] = {};
            const int length = int(record.bytes.size());
            const int n = MultiByteToWideChar(record.codePage, 0, record.bytes.data(), length,
                                              out, 64);
            EXPECT_EQ(n, record.result);
            const auto* units = reinterpret_cast<const char16_t*>(out);
            // The clamp keeps a negative return from turning into a huge size_t; the check on n
            // has already reported the failure.
            EXPECT_EQ(std::u16string(units, size_t(std::max(n, 0))), record.units);
            EXPECT_EQ(MultiByteToWideChar(record.codePage, 0, record.bytes.data(), length,
                                          nullptr, 0),
                      record.result);
        } else {
            char out[64] = {};
            // 7 is neither of the flag's two values, so a call that leaves the flag unwritten is
            // noticed.
            int used = 7;
            const auto* units = reinterpret_cast<const WideChar*>(record.units.data());
            const int length = int(record.units.size());
            // A negative record.used stands for a case recorded without the flag. It has to be
            // passed as null then, since some code pages refuse any call that asks for the flag.
            const int n = WideCharToMultiByte(record.codePage, 0, units, length, out, 64, nullptr,
                                              record.used < 0 ? nullptr : &used);
            EXPECT_EQ(n, record.result);
            EXPECT_EQ(std::string(out, size_t(std::max(n, 0))), record.bytes);
            if (record.used >= 0) {
                EXPECT_EQ(used, record.used);
            }
        }
    }
}

}  // namespace
