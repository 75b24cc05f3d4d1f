// SPDX-License-Identifier: MIT
// Loading and serialising when memory runs out part way: allocation number n
// fails, once or from then on, for n = 0, 1, 2, ... until the call succeeds.
// A failed load leaves the element exactly as it was; a failed serialisation
// returns nothing rather than part of a text.
#include <gtest/gtest.h>

#include <QorXmlObj.h>

#include "common/qor_text.h"
#include "common/failing_allocation.h"

namespace {

const QorString DECLARATION = QT("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

IQorXMLObject* NewElement(const QorChar* name) {
    IQorXMLObject* e = CreateQorXmlObjInstance();
    e->SetName(name);
    return e;
}

TEST(TreeXmlMemory, FailedLoadLeavesTheElementAsItWas) {
    // Names and values longer than a string's inline buffer, so that each
    // of them is an allocation of its own.
    const QorChar* text =
        QT("<root-element beta=\"2222222222\" alpha=\"x&amp;yyyyyyyyy\"><child-element>"
           "<deep-element e=\"1111111111\"/></child-element><child-element/>text</root-element>");
    const QorString loaded =
        DECLARATION + QT("<root-element alpha=\"x&amp;yyyyyyyyy\" beta=\"2222222222\">\r\n"
                         "<child-element>\r\n<deep-element e=\"1111111111\"/>\r\n"
                         "</child-element>\r\n<child-element/>\r\n</root-element>\r\n");
    for (bool persistent : {true, false}) {
        for (long n = 0;; ++n) {
            SCOPED_TRACE(std::string(persistent ? "from" : "only") + " allocation " +
                         std::to_string(n));
            IQorXMLObject* e = NewElement(QT("old"));
            e->SetAttribute(QT("k"), QT("v"));
            IQorXMLObject* child = NewElement(QT("kid"));
            e->AddChild(child);
            child->Release();
            const QorString before = e->GetXmlString();
            int32_t result;
            {
                CFailingAllocation failing(n, persistent);
                result = e->LoadXml(text);
            }
            if (result == 1) {
                EXPECT_EQ(e->GetXmlString(), loaded);
                e->Release();
                break;
            }
            EXPECT_EQ(e->GetXmlString(), before);
            EXPECT_EQ(e->FindChild(QT("kid")), child);
            e->Release();
            ASSERT_LT(n, 100000);
        }
    }
}

TEST(TreeXmlMemory, FailedSerialisationReturnsNothing) {
    IQorXMLObject* tree = NewElement(QT("root-element"));
    tree->SetAttribute(QT("attribute"), QT("<&> and more"));
    IQorXMLObject* child = NewElement(QT("child-element"));
    tree->AddChild(child);
    child->Release();
    // The plain writer, then the document operations (a name with a space).
    IQorXMLObject* odd = NewElement(QT("odd element"));
    odd->SetAttribute(QT("attribute"), QT("<&> and more"));
    for (IQorXMLObject* root : {tree, odd}) {
        const QorString expected = root->GetXmlString();
        for (bool persistent : {true, false}) {
            for (long n = 0;; ++n) {
                SCOPED_TRACE(n);
                QorString text;
                QorChar* block;
                {
                    CFailingAllocation failing(n, persistent);
                    text = root->GetXmlString();
                    block = root->GetXml();
                }
                if (!text.empty()) {
                    EXPECT_EQ(text, expected);
                }
                if (block != nullptr) {
                    EXPECT_EQ(QorString(block), expected);
                }
                QorXmlFreeString(block);
                if (!text.empty() && block != nullptr) break;
                ASSERT_LT(n, 100000);
            }
        }
    }
    odd->Release();
    tree->Release();
}

}  // namespace
