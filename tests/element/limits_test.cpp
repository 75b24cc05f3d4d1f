// SPDX-License-Identifier: MIT
// The sizes an element tree meets at the edges: texts too long for 32-bit
// offsets, very long tags and names, many attributes, deep nesting. Each
// either works exactly or fails with 0 and leaves the element as it was,
// and none of them takes stack per level.
#include <gtest/gtest.h>

#include <QorXmlObj.h>
#include <pthread.h>

#include <filesystem>
#include <string>

#include "common/element_holder.h"
#include "common/huge_text.h"
#include "common/qor_text.h"
#include "common/scratch_files.h"

namespace {

const QorString DECLARATION = QT("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

using Element = qor::CNewElement;

// Whether text holds part at pos.
bool HoldsAt(const QorString& text, size_t pos, const QorString& part) {
    return text.compare(pos, part.size(), part) == 0;
}

QorString Number(size_t n) {
    std::string digits = std::to_string(n);
    return QorString(digits.begin(), digits.end());
}

// ThreadSanitizer's run looks for races; there a million elements cost a
// minute and gigabytes, and the other runs check their sizes.
#if defined(QOR_TEST_THREAD_SANITIZER)
#define SKIP_UNDER_THREAD_SANITIZER() GTEST_SKIP() << "sizes are checked without ThreadSanitizer"
#else
#define SKIP_UNDER_THREAD_SANITIZER() static_cast<void>(0)
#endif

// Runs body on a thread with a stack of 256 KiB, far too small for one
// frame per level of a deep tree.
template <typename Body>
void OnSmallStack(Body body) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<Body*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &body), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(Limits, ATextOf2Pow31UnitsDoesNotLoad) {
    // A well-formed document: only its length keeps it out, and refusing it
    // takes neither a copy nor a parse.
    const size_t units = size_t(1) << 31;
    CRepeatedText<QorChar> text(units, QT('x'), QT("<r a=\"1\">"), QT("</r>"));
    if (text.Data() == nullptr) GTEST_SKIP() << "no way to map a huge text here";
    Element element;
    CRepeatedText<QorChar> shorter(5000000, QT('x'), QT("<r a=\"1\">"), QT("</r>"));
    ASSERT_EQ(element->LoadXml(shorter.Data()), 1) << "the same text, shorter, loads";
    ASSERT_EQ(element->LoadXml(QT("<keep k=\"v\"/>")), 1);
    EXPECT_EQ(element->LoadXml(text.Data()), 0);
    EXPECT_EQ(element->GetXmlString(), DECLARATION + QT("<keep k=\"v\"/>\r\n"));
}

TEST(Limits, AStartTagBeyond4MillionUnitsGoesThroughAFile) {
    // Beyond the 22 bits a packed tag length would have.
    const QorString value(4200000, QT('v'));
    Element tree;
    tree->SetName(QT("big"));
    tree->SetAttribute(QT("a"), value.c_str());
    tree->SetAttribute(QT("z"), QT("last"));
    IQorXMLObject* child = CreateQorXmlObjInstance();
    child->SetName(QT("child"));
    tree->AddChild(child);
    child->Release();
    const std::filesystem::path dir = MakeScratchFolder("qor-limits");
    const QorString path = WidePath(dir / "big.xml");
    ASSERT_EQ(tree->SaveFile(path.c_str()), 1);
    Element loaded;
    ASSERT_EQ(loaded->LoadFile(path.c_str()), 1);
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(loaded->GetAttributeString(QT("a")) == value);
    EXPECT_TRUE(loaded->GetAttributeString(QT("z")) == QT("last"));
    EXPECT_NE(loaded->FindChild(QT("child")), nullptr);
    EXPECT_EQ(loaded->IsEqual(tree.get()), 1);
}

TEST(Limits, AnElementNameOf100000UnitsWorksExactly) {
    const QorString name(100000, QT('n'));
    const QorString text = QT("<") + name + QT(" a=\"1\"><") + name + QT("/></") + name + QT(">");
    Element element;
    ASSERT_EQ(element->LoadXml(text.c_str()), 1);
    EXPECT_TRUE(element->GetNameString() == name);
    IQorXMLObject* child = element->FindChild(name.c_str());
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->GetNameString() == name);
    const QorString expected = DECLARATION + QT("<") + name + QT(" a=\"1\">\r\n<") + name +
                               QT("/>\r\n</") + name + QT(">\r\n");
    EXPECT_TRUE(element->GetXmlString() == expected);
}

// name="value" for a0 to a<count - 1>, last first, values the last digit.
QorString AttributeTag(size_t count) {
    QorString text = QT("<r");
    for (size_t i = count; i-- > 0;) {
        text += QT(" a") + Number(i) + QT("=\"") + Number(i % 10) + QT("\"");
    }
    return text + QT("/>");
}

TEST(Limits, ManyAttributesRoundTripExactly) {
    Element element;
    ASSERT_EQ(element->LoadXml(AttributeTag(2000).c_str()), 1);
    // Written back in name order, which is not the order they came in.
    const QorString xml = element->GetXmlString();
    EXPECT_TRUE(HoldsAt(xml, DECLARATION.size(), QT("<r a0=\"0\" a1=\"1\" a10=\"0\" ")));
    Element again;
    ASSERT_EQ(again->LoadXml(xml.c_str()), 1);
    EXPECT_TRUE(again->GetXmlString() == xml);
}

TEST(Limits, AMillionAttributesOnOneElementLoadAndSerialise) {
    SKIP_UNDER_THREAD_SANITIZER();
    const size_t count = 1000000;
    Element element;
    ASSERT_EQ(element->LoadXml(AttributeTag(count).c_str()), 1);
    for (size_t i : {size_t(0), size_t(7), count / 2 + 3, count - 1}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(element->GetAttributeString((QT("a") + Number(i)).c_str()) == Number(i % 10));
    }
    const QorString xml = element->GetXmlString();
    // Each attribute " aN=\"d\"" is 6 units and the digits of N.
    size_t digits = 0;
    for (size_t i = 0; i < count; ++i) digits += Number(i).size();
    EXPECT_EQ(xml.size(), DECLARATION.size() + 2 + 6 * count + digits + 4);
    // In name order: a0, a1, a10, a100, ..., a999999.
    EXPECT_TRUE(HoldsAt(xml, DECLARATION.size(), QT("<r a0=\"0\" a1=\"1\" a10=\"0\" a100=\"0\" ")));
    EXPECT_TRUE(HoldsAt(xml, xml.size() - 16, QT(" a999999=\"9\"/>\r\n")));
}

TEST(Limits, AMillionLevelsLoadSerialiseAndReleaseOnASmallStack) {
    SKIP_UNDER_THREAD_SANITIZER();
    const int depth = 1000000;
    QorString text;
    text.reserve(size_t(depth) * 7);
    for (int i = 0; i < depth; ++i) text += QT("<e>");
    for (int i = 0; i < depth; ++i) text += QT("</e>");
    QorString expected = DECLARATION;
    expected.reserve(size_t(depth) * 11 + 40);
    for (int i = 1; i < depth; ++i) expected += QT("<e>\r\n");
    expected += QT("<e/>\r\n");
    for (int i = 1; i < depth; ++i) expected += QT("</e>\r\n");
    const std::filesystem::path dir = MakeScratchFolder("qor-limits");
    const QorString path = WidePath(dir / "deep.xml");

    struct Results {
        int32_t loaded = 0, saved = 0, loadedFile = 0, equal = 0, unended = 1;
        bool sameText = false, unchanged = false;
    } results;
    OnSmallStack([&] {
        Element element;
        results.loaded = element->LoadXml(text.c_str());
        results.sameText = element->GetXmlString() == expected;
        results.saved = element->SaveFile(path.c_str());
        Element fromFile;
        results.loadedFile = fromFile->LoadFile(path.c_str());
        results.equal = fromFile->IsEqual(element.get());
        fromFile.Release();
        // Start tags that are never ended: not well-formed, so nothing
        // loads and the tree stays.
        results.unended = element->LoadXml(text.substr(0, size_t(depth) * 3).c_str());
        results.unchanged = element->GetXmlString() == expected;
        element.Release();
    });
    std::filesystem::remove_all(dir);
    EXPECT_EQ(results.loaded, 1);
    EXPECT_TRUE(results.sameText);
    EXPECT_EQ(results.saved, 1);
    EXPECT_EQ(results.loadedFile, 1);
    EXPECT_EQ(results.equal, 1);
    EXPECT_EQ(results.unended, 0);
    EXPECT_TRUE(results.unchanged);
}

}  // namespace
