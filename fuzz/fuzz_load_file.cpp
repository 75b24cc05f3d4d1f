// SPDX-License-Identifier: MIT
// LoadFile on a real file of arbitrary bytes against the tolerant path (the
// document read, ParseDocument, LoadParsedDocument): the same verdict and
// tree, and for a loaded tree the same GetXmlString, the document
// operations' text for shallow trees, and a SaveFile whose bytes are that
// text in UTF-8. Any difference is a crash. Replayed over a folder of
// files, it says on exit how many loads the byte pass settled.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "encoding/byte_order_marks.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/loader_difference.h"

namespace {

using qor::WideChar;
using qor::WideString;
using qor::fuzz::ElementRef;

// The document operations cost the square of a tree's depth and of a tag's
// attributes: only trees this shallow and tags this short are written
// through them too, as nearly every real file is.
constexpr size_t DEPTH_LIMIT = 256;
constexpr size_t ATTRIBUTE_LIMIT = 256;

// Two files of the run's own, made for every input and removed after it
// (a fuzzer's run may end without destructors); a random part of their
// names keeps runs at once apart.
struct CScratchFiles {
    std::filesystem::path input;
    std::filesystem::path saved;
    WideString inputPath;
    WideString savedPath;

    CScratchFiles() {
        const std::string base = "fuzz_load_file." + std::to_string(std::random_device()());
        const std::filesystem::path folder = std::filesystem::temp_directory_path();
        input = folder / (base + ".xml");
        saved = folder / (base + ".saved.xml");
        const std::u16string in = input.u16string();
        const std::u16string out = saved.u16string();
        inputPath.assign(in.begin(), in.end());
        savedPath.assign(out.begin(), out.end());
    }
    void Remove() const {
        std::error_code ignored;
        std::filesystem::remove(input, ignored);
        std::filesystem::remove(saved, ignored);
    }
};

// Calls Remove when the input is done, whichever way.
struct CRemoveAfter {
    const CScratchFiles& files;
    ~CRemoveAfter() { files.Remove(); }
};

// How the loads were settled, for the summary of a replay.
struct CCounts {
    size_t inputs = 0;
    size_t bytesLoaded = 0;
    size_t bytesFault = 0;
    size_t bytesUnsure = 0;
    size_t textOnly = 0;
    size_t loaded = 0;
    size_t byOperations = 0;
    ~CCounts() {
        if (inputs == 0) return;
        std::fprintf(stderr,
                     "fuzz_load_file: %zu inputs, %zu loaded; byte pass: %zu loaded, %zu faults, "
                     "%zu unsure; %zu read as text only; %zu texts held to the document operations\n",
                     inputs, loaded, bytesLoaded, bytesFault, bytesUnsure, textOnly, byOperations);
    }
};

void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    FUZZ_CHECK(out.good());
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    FUZZ_CHECK(in.good());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Which pass settles the file, as LoadFile chooses it: the byte pass for
// UTF-8, the table code pages and UTF-16 text that is smaller as UTF-8.
void CountPass(const WideString& path, CCounts& counts) {
    qor::CXmlDoc doc;
    qor::DocumentBytes raw;
    if (!qor::ReadDocumentFile(path.c_str(), doc.docText, &doc.resultLog, &doc.docFlags, &raw)) return;
    std::string utf8;
    const unsigned char* begin = raw.bytes.get();
    const unsigned char* end = begin + (begin != nullptr ? raw.length : 0);
    uint32_t codePage = raw.codePage;
    if ((doc.docFlags & (qor::BOM_UTF16LE | qor::BOM_UTF16BE)) != 0 && !doc.docText.empty()) {
        const WideString& text = doc.docText;
        const int units = int(text.size());
        const int count = qor::platform::WideCharToMultiByte(qor::platform::CP_UTF8, 0, text.data(), units,
                                                             nullptr, 0, nullptr, nullptr);
        if (count > 0 && count < 2 * units) {
            utf8.resize(size_t(count));
            qor::platform::WideCharToMultiByte(qor::platform::CP_UTF8, 0, text.data(), units, &utf8[0],
                                               count, nullptr, nullptr);
            if (utf8.find("\xEF\xBF\xBD") == std::string::npos) {
                begin = reinterpret_cast<const unsigned char*>(utf8.c_str());
                end = begin + utf8.size();
                codePage = qor::platform::CP_UTF8;
            }
        }
    }
    if (begin == nullptr || codePage == 0) {
        ++counts.textOnly;
        return;
    }
    ElementRef root;
    switch (codePage == qor::platform::CP_UTF8 ? qor::LoadStrictUtf8(begin, end, root)
                                               : qor::LoadStrictCodePage(codePage, begin, end, root)) {
    case qor::StrictLoad::LOADED:
        ++counts.bytesLoaded;
        break;
    case qor::StrictLoad::FAULT:
        ++counts.bytesFault;
        break;
    case qor::StrictLoad::UNSURE:
        ++counts.bytesUnsure;
        break;
    }
}

bool FitsOperations(const qor::CImplQorXMLObject& root) {
    std::vector<std::pair<const qor::CImplQorXMLObject*, size_t>> pending{{&root, 1}};
    while (!pending.empty()) {
        const auto [element, depth] = pending.back();
        pending.pop_back();
        if (depth > DEPTH_LIMIT) return false;
        size_t attributes = 0;
        for (auto it = element->attributes.begin(); it != element->attributes.end(); ++it) ++attributes;
        if (attributes > ATTRIBUTE_LIMIT) return false;
        for (auto* child : element->children) {
            pending.push_back({static_cast<const qor::CImplQorXMLObject*>(child), depth + 1});
        }
    }
    return true;
}

void Fail(const char* what, const std::string& difference) {
    std::fprintf(stderr, "%s: %s\n", what, difference.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CScratchFiles files;
    static CCounts counts;
    const CRemoveAfter removeAfter{files};
    WriteFile(files.input, data, size);
    ++counts.inputs;
    CountPass(files.inputPath, counts);

    ElementRef tolerant(new qor::CImplQorXMLObject());
    ElementRef strict(new qor::CImplQorXMLObject());
    int32_t expected = 0;
    {
        qor::CXmlDoc doc;
        if (qor::ReadDocumentFile(files.inputPath.c_str(), doc.docText, &doc.resultLog, &doc.docFlags) &&
            doc.ParseDocument()) {
            expected = qor::LoadParsedDocument(*tolerant, doc);
        }
    }
    const int32_t got = strict->LoadFile(files.inputPath.c_str());
    const std::string difference = qor::fuzz::ResultDifference(expected, got, tolerant, strict);
    if (!difference.empty()) Fail("LoadFile", difference);
    if (got != 1) return 0;
    ++counts.loaded;

    const QorString reference = tolerant->GetXmlString();
    const QorString text = strict->GetXmlString();
    if (text != reference) Fail("GetXmlString", "the loaded tree's text is not the tolerant tree's");
    if (FitsOperations(*tolerant)) {
        qor::CXmlDoc doc;
        doc.SetDocumentText(qor::XML_DECLARATION);
        if (qor::WriteElement(*tolerant, doc)) {
            if (WideString(text) != doc.docText) Fail("GetXmlString", "the text is not the document operations' text");
            ++counts.byOperations;
        }
    }

    FUZZ_CHECK(strict->SaveFile(files.savedPath.c_str()) == 1);
    const WideString units(text);
    std::string utf8;
    if (!units.empty()) {
        const int count = qor::platform::WideCharToMultiByte(qor::platform::CP_UTF8, 0, units.data(),
                                                             int(units.size()), nullptr, 0, nullptr, nullptr);
        utf8.resize(size_t(count));
        qor::platform::WideCharToMultiByte(qor::platform::CP_UTF8, 0, units.data(), int(units.size()),
                                           &utf8[0], count, nullptr, nullptr);
    }
    if (ReadFile(files.saved) != utf8) Fail("SaveFile", "the file is not the text in UTF-8");
    return 0;
}
