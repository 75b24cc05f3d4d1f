// SPDX-License-Identifier: MIT
// The one-pass tree writer against the document operations it stands for
// (AppendElement and SetAttributeValue for each element, depth first), on
// trees with any names: the bytes as UTF-16 units (DecodeUnits) are records
// split by U+001E, each an operation: "e" and a name adds a child to the
// current element and makes it current, "a", a name, U+001F and a value
// sets an attribute, "u" goes back to the parent; the first record names
// the root. Any difference in the verdict or the text, or between the text
// and what a sink is handed, is a crash.
#include <string>
#include <vector>

#include "element/element_object.h"
#include "element/tree_writer.h"
#include "engine/xml_doc.h"
#include "fuzz/fuzz_input.h"

namespace {

using qor::CImplQorXMLObject;
using qor::WideChar;
using qor::WideString;

// Small enough for the document operations, whose cost grows with the
// square of the depth and of a tag's attributes.
constexpr size_t ELEMENT_LIMIT = 300;
constexpr size_t ATTRIBUTE_LIMIT = 600;

class CCollector final : public qor::CUnitSink {
public:
    bool Take(const WideChar* units, size_t count) override {
        text.append(units, count);
        return true;
    }
    WideString text;
};

void BuildTree(const WideString& input, CImplQorXMLObject& root) {
    std::vector<CImplQorXMLObject*> open{&root};
    size_t elements = 0;
    size_t attributes = 0;
    size_t start = 0;
    bool first = true;
    while (start <= input.size()) {
        size_t end = input.find(WideChar(0x1E), start);
        if (end == WideString::npos) end = input.size();
        const WideString record = input.substr(start, end - start);
        start = end + 1;
        if (first) {
            root.name = record;
            first = false;
            continue;
        }
        if (record.empty()) continue;
        const WideString rest = record.substr(1);
        switch (record[0]) {
            case u'e': {
                if (++elements > ELEMENT_LIMIT) break;
                auto* child = new CImplQorXMLObject();
                child->name = rest;
                open.back()->AddChild(child);
                child->Release();
                open.push_back(child);
                break;
            }
            case u'a': {
                if (++attributes > ATTRIBUTE_LIMIT) break;
                const size_t split = rest.find(WideChar(0x1F));
                const WideString name = rest.substr(0, split);
                const WideString value = split == WideString::npos ? WideString() : rest.substr(split + 1);
                open.back()->attributes.Set(name, value);
                break;
            }
            case u'u':
                if (open.size() > 1) open.pop_back();
                break;
            default:
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto* root = new CImplQorXMLObject();
    BuildTree(qor::fuzz::DecodeUnits(data, size), *root);

    qor::CXmlDoc doc;
    doc.SetDocumentText(qor::XML_DECLARATION);
    const bool byOperations = qor::WriteElement(*root, doc);
    WideString written;
    const bool byWriter = qor::SerialiseTree(*root, written);
    FUZZ_CHECK(byWriter == byOperations);
    if (byWriter) FUZZ_CHECK(written == doc.docText);

    CCollector collector;
    FUZZ_CHECK(qor::SerialiseTree(*root, collector) == byWriter);
    if (byWriter) FUZZ_CHECK(collector.text == written);
    root->Release();
    return 0;
}
