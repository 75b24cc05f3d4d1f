// SPDX-License-Identifier: MIT
// The parser on arbitrary text: whatever the text, the element index it
// builds must describe that text exactly, its verdict must follow from the
// index, and a walk with the cursor must reach and read every element.
#include "engine/xml_doc.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/index_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qor::WideString text = qor::fuzz::DecodeUnits(data, size);
    qor::CXmlDoc doc;
    bool wellFormed = doc.SetDocumentText(text.c_str());
    // The document holds the text up to its first zero unit.
    FUZZ_CHECK(doc.docText == text.substr(0, text.find(u'\0')));
    qor::fuzz::CheckIndex(doc);
    qor::fuzz::CheckVerdict(doc, wellFormed);
    qor::fuzz::WalkWithCursor(doc);

    // A second parse of the same document over the table it already has
    // gives the same index.
    std::vector<qor::ElementEntry> entries;
    for (int32_t i = 0; i < doc.usedEntries; ++i) entries.push_back(doc.EntryAt(i));
    qor::WideString copy = doc.docText;
    FUZZ_CHECK(doc.SetDocumentText(copy.c_str()) == wellFormed);
    FUZZ_CHECK(doc.usedEntries == static_cast<int32_t>(entries.size()));
    for (int32_t i = 0; i < doc.usedEntries; ++i) {
        const qor::ElementEntry& a = entries[static_cast<size_t>(i)];
        const qor::ElementEntry& b = doc.EntryAt(i);
        FUZZ_CHECK(a.textStart == b.textStart && a.textLength == b.textLength &&
                   a.startTagLength == b.startTagLength && a.endTagLength == b.endTagLength &&
                   a.depth == b.depth && a.flags == b.flags && a.parent == b.parent &&
                   a.firstChild == b.firstChild && a.nextSibling == b.nextSibling &&
                   a.prevSibling == b.prevSibling);
    }
    return 0;
}
