// SPDX-License-Identifier: MIT
// Elements of a loaded tree live in the blocks of their load; they stay
// ordinary elements all the same: kept by a host after their tree ends,
// moved to other trees, edited beyond the room the load gave them. The
// sanitizer runs of these tests catch any use of a block after it was freed.
#include <gtest/gtest.h>

#include <QorXmlObj.h>

#include <string>

#include "common/element_holder.h"
#include "common/qor_text.h"

namespace qor {
namespace {

const QorString DECLARATION = QT("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

// Enough elements for several blocks.
QorString WideTree(int items) {
    QorString text = QT("<root>");
    for (int i = 0; i < items; ++i) {
        text += QT("<item n=\"") + QorString(QT("1234567890")) + QT("\" long-attribute-name='v'><leaf/></item>");
    }
    return text + QT("</root>");
}

TEST(LoadedTree, ElementsKeptByTheHostOutliveTheirTree) {
    IQorXMLObject* kept[3] = {};
    {
        CNewElement root;
        ASSERT_EQ(root->LoadXml(WideTree(20000).c_str()), 1);
        ChildVector* items = root->FindChildren(QT("item"));
        ASSERT_EQ(items->size(), 20000u);
        kept[0] = (*items)[0];
        kept[1] = (*items)[9999];
        kept[2] = (*items)[19999];
        for (IQorXMLObject* item : kept) item->AddRef();
        root->FreeChildVector(items);
    }
    for (IQorXMLObject* item : kept) {
        // Edits that outgrow the load's room: a longer name, a new
        // attribute, more children.
        item->SetName(QT("an-item-with-a-much-longer-name-than-before"));
        item->SetAttribute(QT("added"), QT("yes"));
        item->AddChild(item->GetSingleChild());
        CNewElement extra(QT("extra"));
        item->AddChild(extra.get());
        EXPECT_EQ(item->GetXmlString(),
                  DECLARATION + QT("<an-item-with-a-much-longer-name-than-before added=\"yes\" "
                                   "long-attribute-name=\"v\" n=\"1234567890\">\r\n<leaf/>\r\n"
                                   "<leaf/>\r\n<extra/>\r\n</an-item-with-a-much-longer-name-than-before>\r\n"));
        item->Release();
    }
}

TEST(LoadedTree, ElementsMovedBetweenLoadedTreesEndWithTheirLastHolder) {
    for (bool firstEndsFirst : {true, false}) {
        CNewElement a;
        CNewElement b;
        ASSERT_EQ(a->LoadXml(WideTree(5000).c_str()), 1);
        ASSERT_EQ(b->LoadXml(QT("<other><x/></other>")), 1);
        // Every item of a moves under b's x, then a loads a new text over
        // its old tree.
        IQorXMLObject* x = b->FindChild(QT("x"));
        ChildVector* items = a->FindChildren(QT("item"));
        for (IQorXMLObject* item : *items) x->AddChild(item);
        a->FreeChildVector(items);
        a->RemoveChildrenByName(QT("item"));
        ASSERT_EQ(a->LoadXml(QT("<again a='1'/>")), 1);
        if (firstEndsFirst) a.Release();
        ChildVector* moved = x->FindChildren(QT("item"));
        EXPECT_EQ(moved->size(), 5000u);
        EXPECT_EQ((*moved)[4999]->FindChild(QT("leaf"))->GetNameString(), QT("leaf"));
        x->FreeChildVector(moved);
        b.Release();
    }
}

TEST(LoadedTree, ALoadIntoAnElementOfALoadedTreeReplacesItsContent) {
    CNewElement root;
    ASSERT_EQ(root->LoadXml(QT("<r><a k='1'><b/></a></r>")), 1);
    IQorXMLObject* a = root->FindChild(QT("a"));
    ASSERT_EQ(a->LoadXml(WideTree(100).c_str()), 1);
    EXPECT_EQ(a->GetNameString(), QT("root"));
    EXPECT_EQ(a->GetAttributeString(QT("k")), QT(""));
    ChildVector* items = a->FindChildren(QT("item"));
    EXPECT_EQ(items->size(), 100u);
    a->FreeChildVector(items);
    a->RemoveAttribute(QT("none"));
    root.Release();
}

// A loaded tree that nothing outside references and nobody changed ends
// whole; one edit anywhere, or a reference taken and kept, makes it end
// element by element. The leak and use-after-free checks of the sanitizer
// runs see both.
TEST(LoadedTree, EndsWholeOrElementByElementAsItWasUsed) {
    const QorString text = WideTree(3000);
    for (int way = 0; way < 5; ++way) {
        CNewElement root;
        ASSERT_EQ(root->LoadXml(text.c_str()), 1);
        ChildVector* items = root->FindChildren(QT("item"));
        IQorXMLObject* item = (*items)[1500];
        IQorXMLObject* leaf = item->GetSingleChild();
        switch (way) {
        case 0: break;  // references taken and given back
        case 1: leaf->SetAttribute(QT("grown"), QT("a value that needs memory of its own")); break;
        case 2: leaf->SetName(QT("a-leaf-with-a-name-of-its-own")); break;
        case 3: item->RemoveChild(leaf); break;
        case 4: root->AddChild(leaf); break;
        }
        root->FreeChildVector(items);
        // A second load over the first ends the first tree the same ways.
        if (way % 2 == 0) {
            ASSERT_EQ(root->LoadXml(text.c_str()), 1);
        }
    }
}

// Names and values of 65536 units or more do not fit the loaded attribute
// blocks; they read back the same all the same, loaded or set.
TEST(LoadedTree, LongNamesAndValuesReadBack) {
    for (size_t length : {65535u, 65536u, 70000u}) {
        const QorString value(length, QT('v'));
        const QorString name(length, QT('n'));
        CNewElement root;
        const QorString text = QT("<r a=\"1\" ") + name + QT("='") + value + QT("' z=\"") + value + QT("\"/>");
        ASSERT_EQ(root->LoadXml(text.c_str()), 1);
        EXPECT_EQ(root->GetAttributeString(name.c_str()), value);
        EXPECT_EQ(root->GetAttributeString(QT("z")), value);
        EXPECT_EQ(root->GetAttributeString(QT("a")), QT("1"));
        root->SetAttribute(QT("b"), value.c_str());
        root->SetAttribute(QT("a"), QT("2"));
        EXPECT_EQ(root->GetAttributeString(QT("b")), value);
        EXPECT_EQ(root->GetAttributeString(QT("a")), QT("2"));
    }
}

}  // namespace
}  // namespace qor
