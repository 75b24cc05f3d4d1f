// SPDX-License-Identifier: MIT
// Conversions on several threads at once: the first use of a code page
// builds its encoding table while other threads race to use it, and every
// thread must see the same, complete result. Meant for the thread
// sanitizer build as much as for the plain one.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/code_page_availability.h"
#include "platform/codepages/code_page_conversion.h"

namespace {

using qor::WideChar;
using qor::WideString;
using qor::platform::MultiByteToWideChar;
using qor::platform::WideCharToMultiByte;

std::string Encode(uint32_t codePage, const WideString& text) {
    std::string bytes(text.size() * 2, '\0');
    const int n = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), bytes.data(),
                                      int(bytes.size()), nullptr, nullptr);
    bytes.resize(size_t(n > 0 ? n : 0));
    return bytes;
}

WideString Decode(uint32_t codePage, const std::string& bytes) {
    WideString units(bytes.size(), WideChar(0));
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), units.data(),
                                      int(units.size()));
    units.resize(size_t(n > 0 ? n : 0));
    return units;
}

// Every thread converts the same text in turn through a table code page
// (whose encoding table the first caller builds) and an ICU one.
TEST(CodePageThreads, AgreeOnEveryResultWhileTheTablesAreBuilt) {
    const uint32_t tableCodePage = 10003;  // used by no other test
    const uint32_t icuCodePage = 51949;
    if (!qor::test::IsCodePageAvailable(icuCodePage)) GTEST_SKIP() << "no EUC-KR here";
    WideString text;
    for (WideChar unit = 0xAC00; unit < 0xAC00 + 4000; ++unit) text.push_back(unit);
    text += WideString(100, WideChar(0x4E00));

    const unsigned threadCount = 8;
    std::atomic<unsigned> waiting{threadCount};
    std::vector<std::string> tableBytes(threadCount);
    std::vector<std::string> icuBytes(threadCount);
    std::vector<WideString> decoded(threadCount);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            // Start together, so that the first uses overlap.
            --waiting;
            while (waiting.load() != 0) std::this_thread::yield();
            tableBytes[t] = Encode(tableCodePage, text);
            icuBytes[t] = Encode(icuCodePage, text);
            decoded[t] = Decode(icuCodePage, icuBytes[t]);
        });
    }
    for (std::thread& thread : threads) thread.join();

    const std::string expectedTable = Encode(tableCodePage, text);
    ASSERT_FALSE(expectedTable.empty());
    for (unsigned t = 0; t < threadCount; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(tableBytes[t], expectedTable);
        EXPECT_EQ(icuBytes[t], icuBytes[0]);
        EXPECT_EQ(decoded[t], Decode(icuCodePage, icuBytes[0]));
    }
}

}  // namespace
