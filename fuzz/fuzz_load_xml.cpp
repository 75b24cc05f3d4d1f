// SPDX-License-Identifier: MIT
// LoadXml on arbitrary text, through the public interface only. A load that
// fails must leave the element exactly as it was; a load that succeeds must
// give a tree whose text loads again, into a fresh element, as the same text.
#include <QorXmlObj.h>

#include "fuzz/fuzz_input.h"

namespace {

using qor::fuzz::DecodeUnits;

// The tree a failed load must leave untouched: a root with attributes and a
// child the host keeps a reference to.
IQorXMLObject* MakeSentinelTree() {
    IQorXMLObject* root = CreateQorXmlObjInstance();
    root->SetName(u"sentinel");
    root->SetAttribute(u"b", u"2 & <3>");
    root->SetAttribute(u"a", u"1");
    IQorXMLObject* child = CreateQorXmlObjInstance();
    child->SetName(u"kept");
    child->SetAttributeInt(u"n", 7);
    root->AddChild(child);
    child->Release();
    return root;
}

QorString XmlBlockOf(IQorXMLObject* element) {
    QorChar* block = element->GetXml();
    FUZZ_CHECK(block != nullptr);
    QorString text(block);
    QorXmlFreeString(block);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qor::WideString text = DecodeUnits(data, size);
    IQorXMLObject* target = MakeSentinelTree();
    IQorXMLObject* kept = target->FindChild(u"kept");
    kept->AddRef();
    const QorString before = target->GetXmlString();

    int32_t loaded = target->LoadXml(text.c_str());
    FUZZ_CHECK(loaded == 0 || loaded == 1);
    if (loaded == 0) {
        FUZZ_CHECK(target->GetXmlString() == before);
    } else {
        const QorString first = XmlBlockOf(target);
        FUZZ_CHECK(first == target->GetXmlString());
        IQorXMLObject* again = CreateQorXmlObjInstance();
        FUZZ_CHECK(again->LoadXml(first.c_str()) == 1);
        FUZZ_CHECK(XmlBlockOf(again) == first);
        FUZZ_CHECK(again->IsEqual(target) == 1);
        again->Release();
    }
    // The host's own reference outlives the load that released the old tree.
    FUZZ_CHECK(kept->GetNameString() == u"kept");
    FUZZ_CHECK(kept->GetAttributeInt(u"n") == 7);
    kept->Release();
    target->Release();
    return 0;
}
