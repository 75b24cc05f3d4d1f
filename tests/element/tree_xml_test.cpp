// SPDX-License-Identifier: MIT
// Element trees to XML text and back, through the public interface.
#include <gtest/gtest.h>

#include <QorXmlObj.h>
#include <pthread.h>

#include <random>
#include <string>
#include <vector>

#include "common/element_holder.h"
#include "common/qor_text.h"
#include "element/host_probe.h"
#include "element/host_without_rtti.h"

namespace {

// Builds element trees, serialises them and loads the text again, comparing with exact expected
// text or, for random trees, with properties that must hold for every seed. BuildSample and AddNew
// make the small trees; the child pointers AddNew returns are borrowed and depend on the parent's
// reference, so a test that goes on using a child after removing it or reloading the parent needs
// its own reference first. Probe elements serve as a host's own children. The last tests go to the
// limits, with 100000 nested levels and a value of 10000000 units.
const QorString DECLARATION = QT("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");

using Element = qor::CNewElement;

// A new child of parent, held by the parent only; borrowed.
IQorXMLObject* AddNew(IQorXMLObject* parent, const QorString& name) {
    IQorXMLObject* child = CreateQorXmlObjInstance();
    child->SetName(name.c_str());
    parent->AddChild(child);
    // AddChild has taken its own reference, so this drops the one from creation. The returned
    // pointer is valid only while the parent keeps the child.
    child->Release();
    return child;
}

// a x=1 with children b (y=2) and c, c holding d.
void BuildSample(IQorXMLObject* a) {
    a->SetName(QT("a"));
    a->SetAttribute(QT("x"), QT("1"));
    AddNew(a, QT("b"))->SetAttribute(QT("y"), QT("2"));
    AddNew(AddNew(a, QT("c")), QT("d"));
}

TEST(TreeXml, SerialisesTheDeclarationThenOneElementPerLine) {
    Element a;
    BuildSample(a.get());
    const QorString expected =
        DECLARATION + QT("<a x=\"1\">\r\n<b y=\"2\"/>\r\n<c>\r\n<d/>\r\n</c>\r\n</a>\r\n");
    // 38 characters of declaration and 46 of elements: 11 + 12 + 5 + 6 + 6 + 6, each line counted
    // with its two-character line end.
    EXPECT_EQ(expected.size(), 84u);
    EXPECT_EQ(a->GetXmlString(), expected);
    QorChar* block = a->GetXml();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(QorString(block), expected);
    QorXmlFreeString(block);

    Element r(QT("r"));
    EXPECT_EQ(r->GetXmlString(), DECLARATION + QT("<r/>\r\n"));
}

TEST(TreeXml, LoadsElementsAndAttributesOnly) {
    struct Row {
        const QorChar* text;
        const QorChar* expected;  // after the declaration
        const char* note;
    };
    // In the second row &eacute; is decoded although XML itself predefines only five entities and
    // the row has no document type. The decoded letters are then written as plain characters, and
    // only the markup characters are escaped again.
    const Row rows[] = {
        {QT("<r b=\"2\" a=\"1\">text<x/><!-- c --><?p i?><![CDATA[<z/>]]><y/></r>"),
         QT("<r a=\"1\" b=\"2\">\r\n<x/>\r\n<y/>\r\n</r>\r\n"),
         "attributes in name order, children in document order, other nodes dropped"},
        {QT("<r a=\"x&amp;y\" b='&lt;&#65;&eacute;'/>"),
         QT("<r a=\"x&amp;y\" b=\"&lt;A\u00e9\"/>\r\n"), "references decoded, escaped again"},
        {QT("<r k=\"1\" k=\"2\"/>"), QT("<r k=\"1\"/>\r\n"),
         "a repeated attribute keeps the first"},
        {QT("<?xml version=\"1.0\"?>\r\n<!DOCTYPE r [<!ENTITY e 'v'>]>\r\n"
            "<r>\r\n  <c/>\r\n</r>\r\n"),
         QT("<r>\r\n<c/>\r\n</r>\r\n"), "declaration, document type and layout dropped"},
        {QT("<r><a><b/></a><a/></r>"), QT("<r>\r\n<a>\r\n<b/>\r\n</a>\r\n<a/>\r\n</r>\r\n"),
         "nesting"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Element e;
        ASSERT_EQ(e->LoadXml(row.text), 1);
        EXPECT_EQ(e->GetXmlString(), DECLARATION + row.expected);
    }
    Element e;
    // The text alone cannot tell a decoded value from one kept as "x&amp;y" and copied out, so the
    // stored value is checked as well.
    ASSERT_EQ(e->LoadXml(QT("<r a=\"x&amp;y\"/>")), 1);
    EXPECT_EQ(e->GetAttributeString(QT("a")), QorString(QT("x&y")));
}

TEST(TreeXml, FailedLoadLeavesTheTreeUntouched) {
    struct Row {
        const QorChar* text;
        const char* note;
    };
    const Row rows[] = {
        {nullptr, "null"},
        {QT(""), "empty"},
        {QT("just text"), "no element"},
        {QT("<a/><b/>"), "two top-level elements"},
        {QT("<a><b></a>"), "an element not closed"},
        {QT("<a>"), "the root not closed"},
        {QT("<a/></b>"), "a lone end tag"},
        {QT("<a><1/></a>"), "a malformed tag"},
        {QT("<a x=\"1/>"), "the text ends inside a tag"},
        {QT("<?xml version=\"1.0\"?>"), "a declaration alone"},
    };
    Element a;
    BuildSample(a.get());
    const QorString before = a->GetXmlString();
    IQorXMLObject* c = a->FindChild(QT("c"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(a->LoadXml(row.text), 0);
        EXPECT_EQ(a->GetXmlString(), before);
        // The same pointer, so the child is the old object and not an equal copy built again.
        EXPECT_EQ(a->FindChild(QT("c")), c);
    }
}

TEST(TreeXml, LoadKeepsIdentityAndReleasesTheOldChildren) {
    ProbeLog log;
    // The probe lives on the stack. It and the log are declared before root, so root is destroyed
    // first and gives up any reference it has while both still exist.
    CProbeElement probe(&log, "p", QT("probe"));
    Element root(QT("old"));
    root->SetAttribute(QT("gone"), QT("1"));
    root->AddChild(&probe);
    IQorXMLObject* kept = AddNew(root.get(), QT("kept"));
    kept->AddRef();  // the host keeps this old child beyond the load
    AddNew(kept, QT("inner"));
    // A second reference to the same object: the checks through it show that the load changed the
    // element in place.
    IQorXMLObject* alias = root.get();
    alias->AddRef();

    ASSERT_EQ(root->LoadXml(QT("<new a=\"1\"><n/></new>")), 1);
    EXPECT_EQ(alias->GetNameString(), QorString(QT("new")));
    EXPECT_EQ(alias->GetXmlString(), DECLARATION + QT("<new a=\"1\">\r\n<n/>\r\n</new>\r\n"));
    EXPECT_EQ(probe.count, 1);  // the parent's reference is gone
    EXPECT_EQ(kept->GetXmlString(), DECLARATION + QT("<kept>\r\n<inner/>\r\n</kept>\r\n"));
    kept->Release();
    alias->Release();
}

TEST(TreeXml, EmptyNameIsWrittenButDoesNotLoadBack) {
    Element fresh;
    const QorString text = fresh->GetXmlString();
    EXPECT_EQ(text, DECLARATION + QT("</>\r\n"));
    Element other(QT("o"));
    EXPECT_EQ(other->LoadXml(text.c_str()), 0);
    EXPECT_EQ(other->GetNameString(), QorString(QT("o")));
}

// Names are written unchanged; names that are not single words still get
// the layout of the document operations.
TEST(TreeXml, WritesNamesUnchanged) {
    Element empty;
    empty->SetAttribute(QT("a"), QT("1"));
    EXPECT_EQ(empty->GetXmlString(), DECLARATION + QT("< a=\"1\"/>\r\n"));

    Element spaced(QT("p q"));
    AddNew(spaced.get(), QT("c"));
    // The end tag carries the name only up to its space, here p.
    EXPECT_EQ(spaced->GetXmlString(), DECLARATION + QT("<p q>\r\n<c/>\r\n</p>\r\n"));
}

// A name the attribute scan reads only in part ("r?x", "r=x") is written
// whole, with its attributes after it; the tag stays what it was, so the
// elements that follow are not read into it.
TEST(TreeXml, WritesOddNamesWholeBeforeTheirAttributes) {
    Element root(QT("p"));
    AddNew(root.get(), QT("r?x"))->SetAttribute(QT("a"), QT("1"));
    IQorXMLObject* equals = AddNew(root.get(), QT("r=x"));
    equals->SetAttribute(QT("a"), QT("2"));
    AddNew(equals, QT("c"));
    AddNew(root.get(), QT("s"));
    const QorString text = root->GetXmlString();
    EXPECT_EQ(text, DECLARATION + QT("<p>\r\n<r?x a=\"1\"/>\r\n<r=x a=\"2\">\r\n<c/>\r\n</r>\r\n"
                                     "<s/>\r\n</p>\r\n"));
    // Read back, the names end where a name ends; nothing else moves.
    Element back;
    // Reading stops the first name at "?" and loses its attribute, while the second stops at "="
    // and keeps a="2".
    ASSERT_EQ(back->LoadXml(text.c_str()), 1);
    EXPECT_EQ(back->GetXmlString(), DECLARATION + QT("<p>\r\n<r/>\r\n<r a=\"2\">\r\n<c/>\r\n</r>\r\n"
                                                     "<s/>\r\n</p>\r\n"));
}

TEST(TreeXml, WritesAHostsOwnChildByItsName) {
    ProbeLog log;
    CProbeElement plain(&log, "a", QT("probe"));
    CProbeElement odd(&log, "b", QT("pro be"));
    Element r(QT("r"));
    r->AddChild(&plain);
    EXPECT_EQ(r->GetXmlString(), DECLARATION + QT("<r>\r\n<probe/>\r\n</r>\r\n"));
    r->AddChild(&odd);
    EXPECT_EQ(r->GetXmlString(),
              DECLARATION + QT("<r>\r\n<probe/>\r\n<pro be/>\r\n</r>\r\n"));
    r->RemoveChild(&plain);
    r->RemoveChild(&odd);
}

// Telling the library's own children from a host's must not need the
// host's type information.
TEST(TreeXml, WritesAHostChildBuiltWithoutTypeInformation) {
    IQorXMLObject* host = NewHostElementWithoutTypeInformation(QT("h"));
    Element r(QT("r"));
    AddNew(r.get(), QT("own"));
    r->AddChild(host);
    EXPECT_EQ(r->GetXmlString(), DECLARATION + QT("<r>\r\n<own/>\r\n<h/>\r\n</r>\r\n"));
    Element odd(QT("o d"));  // through the document operations
    odd->AddChild(host);
    EXPECT_EQ(odd->GetXmlString(), DECLARATION + QT("<o d>\r\n<h/>\r\n</o>\r\n"));
    EXPECT_EQ(r->FindChild(QT("h")), host);
    r->RemoveChildrenByName(QT("h"));
    EXPECT_EQ(r->FindChild(QT("h")), nullptr);
    host->Release();
}

TEST(TreeXml, ComparesTreesByTheirText) {
    Element a;
    BuildSample(a.get());
    // Built in another order, with attributes set after the children; only the resulting text
    // counts, so the trees are equal.
    Element b(QT("a"));
    IQorXMLObject* bb = AddNew(b.get(), QT("b"));
    IQorXMLObject* bc = AddNew(b.get(), QT("c"));
    AddNew(bc, QT("d"));
    bb->SetAttribute(QT("y"), QT("2"));
    b->SetAttribute(QT("x"), QT("1"));
    EXPECT_EQ(a->IsEqual(a.get()), 1);
    EXPECT_EQ(a->IsEqual(nullptr), 0);
    EXPECT_EQ(a->IsEqual(b.get()), 1);

    // The parent holds the only reference, so RemoveChild would destroy bb before it could be
    // added again.
    bb->AddRef();
    b->RemoveChild(bb);
    b->AddChild(bb);  // now c, b
    bb->Release();
    EXPECT_EQ(a->IsEqual(b.get()), 0);

    ProbeLog log;
    CProbeElement host(&log, "h", QT("a"));  // its GetXmlString is empty
    Element fresh;
    EXPECT_EQ(fresh->IsEqual(&host), 0);
}

// Random trees of XML names whose values hold mark-up, non-ASCII text and
// surrogate pairs.
class RandomTree {
public:
    // The seed fixes the sequence of draws, as the standard defines the output of mt19937 and Pick
    // takes a plain remainder. Where two draws are arguments of one call, the compiler chooses
    // which comes first, so trees may differ between builds.
    explicit RandomTree(uint32_t seed) : generator(seed) {}

    // elements counts the root, so 1 gives the root alone. Each new child goes under any element
    // made so far, which gives random depth and width. The pointers in all are borrowed and stay
    // valid because nothing is removed while the tree grows.
    void Fill(IQorXMLObject* root, int elements) {
        std::vector<IQorXMLObject*> all{root};
        root->SetName(Name().c_str());
        SetAttributes(root);
        for (int i = 1; i < elements; ++i) {
            IQorXMLObject* child = AddNew(all[Pick(all.size())], Name());
            SetAttributes(child);
            all.push_back(child);
        }
    }

private:
    std::mt19937 generator;

    // Returns 0 to n - 1. n must not be 0, as the remainder would be undefined.
    size_t Pick(size_t n) { return static_cast<size_t>(generator() % n); }

    // Gives 1 to 6 characters. Digits, '-' and '.' occur only in rest, because an XML name may not
    // start with them.
    QorString Name() {
        static const QorString first = QT("abcxyzABZ_:\u00e9\u4e2d");
        static const QorString rest = QT("abz019-._:\u00e9\u4e2d");
        QorString name(1, first[Pick(first.size())]);
        for (size_t n = Pick(6); n > 0; --n) name += rest[Pick(rest.size())];
        return name;
    }

    QorString Value() {
        static const QorString pieces[] = {QT("<"), QT(">"), QT("&"), QT("'"), QT("\""),
                                           QT("plain"), QT(" "), QT("\u00e9"), QT("\u4e2d"),
                                           QT("\U0001F600"), QT("&amp;"), QT("\t")};
        QorString value;
        // Up to 7 pieces. The 12 is the number of entries in pieces and has to change with it. The
        // piece "&amp;" is literal text here, so it has to come back as five characters and not as
        // one.
        for (size_t n = Pick(8); n > 0; --n) value += pieces[Pick(12)];
        return value;
    }

    void SetAttributes(IQorXMLObject* e) {
        for (size_t n = Pick(4); n > 0; --n) e->SetAttribute(Name().c_str(), Value().c_str());
    }
};

TEST(TreeXml, RandomTreesRoundTrip) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Element tree;
        RandomTree(seed).Fill(tree.get(), 1 + static_cast<int>(seed % 40));
        QorChar* text = tree->GetXml();
        ASSERT_NE(text, nullptr);
        Element loaded(QT("before"));
        EXPECT_EQ(loaded->LoadXml(text), 1);
        EXPECT_EQ(loaded->GetXmlString(), QorString(text));
        EXPECT_EQ(loaded->IsEqual(tree.get()), 1);
        QorXmlFreeString(text);
    }
}

// Plain names are written in one pass, other names through the document
// operations; both must lay a tree out the same way. An attribute whose name
// holds a space, sorting last, sends the whole tree the second way and
// differs from the first only in the root's start tag. Some trees are large
// enough for the one-pass text to span many of the writer's blocks.
TEST(TreeXml, OnePassTextEqualsTheDocumentOperationsText) {
    // U+FFFD is greater than every first character Name can draw, which is what puts this
    // attribute last.
    const QorString oddName = QT("\uFFFD ~");
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Element tree;
        // Seeds 25, 50, 75 and 100 get 4000 elements, the others 1 to 30.
        RandomTree(seed).Fill(tree.get(), seed % 25 == 0 ? 4000 : 1 + static_cast<int>(seed % 30));
        QorString expected = tree->GetXmlString();
        // Values are escaped and names hold no ">", so the first ">" after
        // the declaration closes the root's start tag.
        size_t close = expected.find(QT('>'), DECLARATION.size());
        // A root without children ends in "/>", so the new attribute goes before the slash.
        if (expected[close - 1] == QT('/')) --close;
        expected.insert(close, QT(" ") + oddName + QT("=\"v\""));
        tree->SetAttribute(oddName.c_str(), QT("v"));
        EXPECT_EQ(tree->GetXmlString(), expected);
    }
}

// Carries the depth into RunDeepTree and the results out. It lives on the caller's stack, so the
// caller joins the thread before it reads the results or returns.
struct DeepRun {
    int depth;
    bool sameText = false;
    bool loaded = false;
};

// Has the signature pthread_create asks for and also runs as a plain call. It builds a chain by
// making each new element the next parent, then writes, loads and writes again. Releasing each
// root destroys a whole chain, so that path is tried at full depth as well.
void* RunDeepTree(void* argument) {
    auto* run = static_cast<DeepRun*>(argument);
    IQorXMLObject* root = CreateQorXmlObjInstance();
    IQorXMLObject* parent = root;
    root->SetName(QT("e"));
    for (int i = 1; i < run->depth; ++i) parent = AddNew(parent, QT("e"));
    parent->SetAttribute(QT("leaf"), QT("1"));
    const QorString text = root->GetXmlString();
    IQorXMLObject* copy = CreateQorXmlObjInstance();
    run->loaded = copy->LoadXml(text.c_str()) == 1;
    run->sameText = copy->GetXmlString() == text;
    copy->Release();
    root->Release();
    return nullptr;
}

TEST(TreeXml, DeepTreesNeedNoStackPerLevel) {
    DeepRun onMain{100000};
    RunDeepTree(&onMain);
    EXPECT_TRUE(onMain.loaded);
    EXPECT_TRUE(onMain.sameText);

    DeepRun onSmallStack{100000};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    // 262144 bytes for 100000 levels is under 3 bytes a level, so building, writing, loading or
    // releasing with one call per level would overflow this stack.
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, RunDeepTree, &onSmallStack), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_TRUE(onSmallStack.loaded);
    EXPECT_TRUE(onSmallStack.sameText);
}

TEST(TreeXml, LargeValuesAndNamesRoundTrip) {
    QorString value;
    value.reserve(10000000);
    const QorString piece = QT("value <&> \u00e9\U0001F600 ");
    while (value.size() + piece.size() <= 10000000) value += piece;
    // A piece is 14 units, the emoji taking two, so 714285 pieces make 9999990 and 10 letters fill
    // the rest. Adding whole pieces keeps resize from cutting a surrogate pair.
    value.resize(10000000, QT('v'));
    const QorString longName(5000, QT('n'));

    Element tree(longName.c_str());
    tree->SetAttribute(QT("big"), value.c_str());
    AddNew(AddNew(tree.get(), longName), QT("leaf"));
    const QorString text = tree->GetXmlString();
    Element loaded;
    ASSERT_EQ(loaded->LoadXml(text.c_str()), 1);
    EXPECT_EQ(loaded->GetNameString(), longName);
    // EXPECT_TRUE keeps a mismatch from printing millions of characters.
    EXPECT_TRUE(loaded->GetAttributeString(QT("big")) == value);
    IQorXMLObject* child = loaded->FindChild(longName.c_str());
    ASSERT_NE(child, nullptr);
    EXPECT_NE(child->FindChild(QT("leaf")), nullptr);
    EXPECT_TRUE(loaded->GetXmlString() == text);
}

}  // namespace
