// A document file in every code page of the encoding table: written as its
// declaration says and read back to the same text.
#include <gtest/gtest.h>

#include "common/qor_text.h"

#include <map>
#include <string>

#include "encoding/code_page_lookup.h"
#include "encoding/encoding_table.h"
#include "encoding/temp_files.h"
#include "encoding/text_converter.h"
#include "encoding/text_file.h"

namespace {

using qor::TextConverter;
using qor::WideString;

// One name for each code page of the table: the first in name order.
std::map<int32_t, WideString> NamePerCodePage() {
    std::map<int32_t, WideString> names;
    for (const qor::WideChar* bucket : qor::EncodingTable) {
        WideString text(bucket);
        size_t pos = 0;
        while (pos < text.size()) {
            int length = std::stoi(std::string(text.begin() + pos, text.begin() + pos + 2));
            int32_t page = std::stoi(std::string(text.begin() + pos + 2, text.begin() + pos + 7));
            WideString name = text.substr(pos + 7, length);
            auto found = names.find(page);
            if (found == names.end() || name < found->second) names[page] = name;
            pos += 7 + length;
        }
    }
    return names;
}

// Whether c survives a trip into the code page and back, with no loss.
bool RoundTrips(const WideString& name, qor::WideChar c) {
    TextConverter out(QOR_TEXT("UTF-16"), &c, 1);
    std::string bytes(16, '\0');
    out.capacity = static_cast<int32_t>(bytes.size());
    int32_t n = out.ConvertText(&bytes[0], name.c_str());
    if (n == 0 || out.lossFlag != 0) return false;
    TextConverter back(name.c_str(), bytes.data(), n);
    qor::WideChar units[8] = {0};
    back.capacity = 8;
    return back.ConvertText(units, QOR_TEXT("UTF-16")) == 1 && units[0] == c;
}

using CodePageFiles = TempFiles;

TEST_F(CodePageFiles, EveryCodePageTheSystemHasReadsBackWhatWasWritten) {
    const WideString candidates = QOR_TEXT(
        "\u00E9\u00FC\u00DF\u00A3\u0141\u011F\u0151\u0416\u0439\u0454\u03A9\u03B2\u05D0\u0627\u0E01"
        "\u0915\u0C85\u20AC\u2022\u3042\u30A2\u65E5\u672C\u4E2D\uAC00\u0103\u0219");
    int supported = 0;
    for (const auto& [page, name] : NamePerCodePage()) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        if (!RoundTrips(name, QOR_TEXT('a'))) continue;  // the system has no such code page
        // The system's UTF-7 writes '<', '"' and '=' in base64, so neither a
        // declaration nor a first '<' shows in such a file; a UTF-7 file
        // with its markup written directly is read (see the read tests).
        if (page == 65000) continue;
        ++supported;
        // Wider units than a byte cannot be told from bytes without a mark,
        // so those files carry ASCII text only.
        WideString chars = QOR_TEXT("xyz");
        if (qor::CodeUnitBytes(page) == 1) {
            for (qor::WideChar c : candidates) {
                if (RoundTrips(name, c)) chars.push_back(c);
            }
        }
        WideString text = QOR_TEXT("<?xml version=\"1.0\" encoding=\"") + name + QOR_TEXT("\"?><r a=\"") +
                          chars + QOR_TEXT("\">") + chars + QOR_TEXT("</r>");
        WideString path = Wide(PathOf("page.xml"));
        qor::ResultLog log;
        ASSERT_TRUE(qor::WriteDocumentFile(path.c_str(), text, &log, nullptr));
        EXPECT_EQ(log.find(QOR_TEXT("conversion_loss")), WideString::npos);
        WideString read;
        ASSERT_TRUE(qor::ReadDocumentFile(path.c_str(), read, &log, nullptr));
        EXPECT_EQ(read, text);
    }
    EXPECT_GT(supported, 0);
}

}  // namespace
