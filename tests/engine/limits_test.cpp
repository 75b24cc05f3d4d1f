// SPDX-License-Identifier: MIT
// The document at the edges of its sizes: a text too long for 32-bit
// offsets is refused whole, and a tag with a million attributes parses in
// one pass and reads by name.
#include <gtest/gtest.h>

#include <string>

#include "common/huge_text.h"
#include "common/qor_text.h"
#include "engine/index_check.h"
#include "engine/xml_doc.h"

namespace qor {
namespace {

TEST(DocumentLimits, RefusesATextOf2Pow31UnitsAndKeepsWhatItHad) {
    CRepeatedText<WideChar> text(size_t(1) << 31, QT('x'), QT("<r>"), QT("</r>"));
    if (text.Data() == nullptr) GTEST_SKIP() << "no way to map a huge text here";
    CXmlDoc doc;
    ASSERT_TRUE(doc.SetDocumentText(QT("<a><b/></a>")));
    doc.resultLog = QT("<kept/>");
    EXPECT_FALSE(doc.SetDocumentText(text.Data()));
    EXPECT_EQ(doc.docText, QT("<a><b/></a>"));
    EXPECT_EQ(doc.resultLog, QT("<kept/>"));
    EXPECT_EQ(doc.usedEntries, 3);
    EXPECT_TRUE(IndexIsConsistent(doc));
}

TEST(DocumentLimits, AMillionAttributesParseAndReadByName) {
    const int count = 1000000;
    WideString text = QT("<r");
    for (int i = 0; i < count; ++i) {
        std::string attribute = " a" + std::to_string(i) + "=\"" + std::to_string(i % 10) + "\"";
        text.append(attribute.begin(), attribute.end());
    }
    text += QT("><c/></r>");
    CXmlDoc doc;
    ASSERT_TRUE(doc.SetDocumentText(text.c_str()));
    EXPECT_EQ(doc.usedEntries, 3);
    EXPECT_EQ(doc.EntryAt(1).startTagLength, int32_t(text.size()) - 8);
    EXPECT_EQ(doc.EntryAt(2).parent, 1);
    doc.ResetCursor();
    ASSERT_TRUE(doc.FindNextElement(nullptr));
    EXPECT_EQ(doc.GetAttributeValue(1, QT("a0")), QT("0"));
    EXPECT_EQ(doc.GetAttributeValue(1, QT("a999999")), QT("9"));
    EXPECT_EQ(doc.GetAttributeValue(1, QT("a1000000")), QT(""));
    EXPECT_EQ(doc.GetAttributeNameAt(0), QT("a0"));
}

}  // namespace
}  // namespace qor
