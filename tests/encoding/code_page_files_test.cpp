// SPDX-License-Identifier: MIT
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
    int32_t n = out.ConvertText(&bytes[0], static_cast<int32_t>(bytes.size()), name.c_str());
    if (n == 0 || out.lossFlag != 0) return false;
    TextConverter back(name.c_str(), bytes.data(), n);
    qor::WideChar units[8] = {0};
    return back.ConvertText(units, 8, QOR_TEXT("UTF-16")) == 1 && units[0] == c;
}

// The characters of candidates that code page name holds, after "xyz".
// Units wider than a byte cannot be told from bytes without a mark, so
// those files carry ASCII text only.
WideString CharsOf(int32_t page, const WideString& name) {
    const WideString candidates = QOR_TEXT(
        "\u00E9\u00FC\u00DF\u00A3\u0141\u011F\u0151\u0416\u0439\u0454\u03A9\u03B2\u05D0\u0627\u0E01"
        "\u0915\u0C85\u20AC\u2022\u3042\u30A2\u65E5\u672C\u4E2D\uAC00\u0103\u0219");
    WideString chars = QOR_TEXT("xyz");
    if (qor::CodeUnitBytes(page) > 1) return chars;
    for (qor::WideChar c : candidates) {
        if (RoundTrips(name, c)) chars.push_back(c);
    }
    return chars;
}

WideString Declaration(const WideString& name) {
    return QOR_TEXT("<?xml version=\"1.0\" encoding=\"") + name + QOR_TEXT("\"?>");
}

WideString Body(const WideString& chars) {
    return QOR_TEXT("<r a=\"") + chars + QOR_TEXT("\">") + chars + QOR_TEXT("</r>");
}

Bytes Encode(const WideString& text, const WideString& name) {
    TextConverter converter(QOR_TEXT("UTF-16"), text.data(), static_cast<int32_t>(text.size()));
    int32_t units = converter.ConvertText(nullptr, 0, name.c_str());
    int32_t page = qor::LookupCodePage(name.c_str());
    Bytes bytes(static_cast<size_t>(units) * qor::CodeUnitBytes(page));
    if (units > 0) converter.ConvertText(bytes.data(), units, nullptr);
    return bytes;
}

using CodePageFiles = TempFiles;

// The declaration in ASCII, then the element in the declared code page: a
// file every code page of the table that the system has can be read from.
TEST_F(CodePageFiles, EveryCodePageTheSystemHasReadsToItsText) {
    int supported = 0;
    for (const auto& [page, name] : NamePerCodePage()) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        if (!RoundTrips(name, QOR_TEXT('a'))) continue;  // the system has no such code page
        ++supported;
        WideString chars = CharsOf(page, name);
        Bytes bytes = Encode(Body(chars), name);
        WideString declaration = Declaration(name);
        bytes.insert(bytes.begin(), declaration.begin(), declaration.end());
        WideString path = WriteFile("page.xml", bytes);
        WideString read;
        ASSERT_TRUE(qor::ReadDocumentFile(path.c_str(), read, nullptr, nullptr));
        EXPECT_EQ(read, declaration + Body(chars));
    }
    EXPECT_GT(supported, 60);
}

// What the writer makes of a declared document is read back to the same
// text, except where the code page's own encoder opens the file with a
// shift sequence or writes the markup in base64 (ISO-2022-KR, UTF-7): then
// neither the declaration nor a first '<' shows, and the bytes read as
// UTF-8 or ANSI text.
TEST_F(CodePageFiles, EveryCodePageTheSystemHasReadsBackWhatWasWritten) {
    int hidden = 0;
    for (const auto& [page, name] : NamePerCodePage()) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        if (!RoundTrips(name, QOR_TEXT('a'))) continue;
        WideString text = Declaration(name) + Body(CharsOf(page, name));
        WideString path = WidePath(PathOf("page.xml"));
        qor::ResultLog log;
        ASSERT_TRUE(qor::WriteDocumentFile(path.c_str(), text, &log, nullptr));
        EXPECT_EQ(log.find(QOR_TEXT("conversion_loss")), WideString::npos);
        Bytes bytes = ReadFile("page.xml");
        if (qor::CodeUnitBytes(page) == 1 && (bytes.empty() || bytes[0] != '<')) {
            ++hidden;
            continue;
        }
        WideString read;
        ASSERT_TRUE(qor::ReadDocumentFile(path.c_str(), read, &log, nullptr));
        EXPECT_EQ(read, text);
    }
    EXPECT_LE(hidden, 3);
}

}  // namespace
