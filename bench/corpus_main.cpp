// SPDX-License-Identifier: MIT
// qorxml_bench_corpus DIR: writes the benchmark's input files into DIR and a
// manifest.tsv that tells the benchmark what each file is.
//
// Sizes are the nominal ones (100 MB export, 50 MB deep tree, ...) times
// BENCH_SCALE (default 1), so BENCH_SCALE=0.05 makes a quick corpus. A
// corpus already in DIR with the same scale and generator version is kept.
#include <iconv.h>
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/corpus_shapes.h"

namespace bench {
namespace {

// Raise when a shape changes, so stale corpora are written again.
const int CORPUS_VERSION = 1;
const size_t MB = 1000 * 1000;

enum Shape { SHAPE_EXPORT, SHAPE_DEEP_WIDE, SHAPE_TEXT, SHAPE_INTERNATIONAL };

struct FileSpec {
    const char* name;         // the benchmark's label for the file
    const char* file;         // file name in the corpus folder
    Shape shape;
    double nominalMb;         // size at BENCH_SCALE=1
    const char* encoding;     // how the bytes are encoded (an iconv name)
    int scalePoint;           // nominal MB in the scaling series, 0 when not in it
    const char* description;
};

// The scaling series is the export shape at 1, 10 and 100 MB; the 100 MB
// point is the export file itself.
const FileSpec FILES[] = {
    {"export", "export.xml", SHAPE_EXPORT, 100, "UTF-8", 100, "attribute-heavy data export, 3-8 attributes per element"},
    {"deep-wide", "deep_wide.xml", SHAPE_DEEP_WIDE, 50, "UTF-8", 0, "depth 30, runs of 1000-5000 siblings"},
    {"text", "text.xml", SHAPE_TEXT, 100, "UTF-8", 0, "mostly character data, some comments and CDATA"},
    {"intl-utf8", "intl_utf8.xml", SHAPE_INTERNATIONAL, 50, "UTF-8", 0, "Cyrillic and Japanese attribute values, UTF-8"},
    {"intl-sjis", "intl_sjis.xml", SHAPE_INTERNATIONAL, 50, "CP932", 0, "the same document declared and encoded Shift_JIS"},
    {"intl-utf16", "intl_utf16le.xml", SHAPE_INTERNATIONAL, 50, "UTF-16LE", 0, "the same document in UTF-16LE with a byte-order mark"},
    {"scale-1", "scale_1.xml", SHAPE_EXPORT, 1, "UTF-8", 1, "export shape, 1 MB"},
    {"scale-10", "scale_10.xml", SHAPE_EXPORT, 10, "UTF-8", 10, "export shape, 10 MB"},
};

void WriteShape(Shape shape, CTextSink& out, size_t target) {
    switch (shape) {
        case SHAPE_EXPORT: WriteExportShape(out, target); break;
        case SHAPE_DEEP_WIDE: WriteDeepWideShape(out, target); break;
        case SHAPE_TEXT: WriteTextShape(out, target); break;
        case SHAPE_INTERNATIONAL: WriteInternationalShape(out, target); break;
    }
}

bool Convert(const std::string& text, const char* to, std::string& result) {
    iconv_t converter = iconv_open(to, "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    result.assign(text.size() * 2 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = &result[0];
    size_t outLeft = result.size();
    size_t done = iconv(converter, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(converter);
    if (done == static_cast<size_t>(-1) || inLeft != 0) return false;
    result.resize(result.size() - outLeft);
    return true;
}

std::string Declaration(const char* encoding) {
    const char* declared = std::strcmp(encoding, "CP932") == 0      ? "Shift_JIS"
                           : std::strcmp(encoding, "UTF-16LE") == 0 ? "UTF-16"
                                                                    : encoding;
    return std::string("<?xml version=\"1.0\" encoding=\"") + declared + "\"?>\n";
}

// Writes one file; the whole text is built in memory only when it has to be
// converted, the others stream to the file.
bool WriteFile(const FileSpec& entry, const std::string& folder, double scale, size_t& bytes) {
    size_t target = static_cast<size_t>(std::llround(entry.nominalMb * scale * MB));
    if (target < 64 * 1000) target = 64 * 1000;
    std::string path = folder + "/" + entry.file;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "corpus: cannot create %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    bool ok = true;
    if (std::strcmp(entry.encoding, "UTF-8") == 0) {
        CTextSink out(file);
        out << Declaration(entry.encoding);
        WriteShape(entry.shape, out, target);
        out.Flush();
        ok = !out.Failed();
    } else {
        CTextSink text;
        text << Declaration(entry.encoding);
        WriteShape(entry.shape, text, target);
        std::string converted;
        if (!Convert(text.Text(), entry.encoding, converted)) {
            std::fprintf(stderr, "corpus: %s cannot hold the text of %s\n", entry.encoding, entry.file);
            std::fclose(file);
            return false;
        }
        if (std::strcmp(entry.encoding, "UTF-16LE") == 0) converted.insert(0, "\xFF\xFE", 2);
        ok = std::fwrite(converted.data(), 1, converted.size(), file) == converted.size();
    }
    ok = std::fclose(file) == 0 && ok;
    struct stat info;
    if (!ok || stat(path.c_str(), &info) != 0) {
        std::fprintf(stderr, "corpus: writing %s failed\n", path.c_str());
        return false;
    }
    bytes = static_cast<size_t>(info.st_size);
    return true;
}

std::string ManifestHeader(double scale) {
    std::ostringstream header;
    header << "# qorxml bench corpus v" << CORPUS_VERSION << " scale=" << scale;
    return header.str();
}

// A manifest with our header whose files all exist at their recorded sizes.
bool CorpusIsCurrent(const std::string& folder, double scale) {
    std::ifstream manifest(folder + "/manifest.tsv");
    std::string line;
    if (!std::getline(manifest, line) || line != ManifestHeader(scale)) return false;
    size_t count = 0;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string name, file, size;
        std::getline(fields, name, '\t');
        std::getline(fields, file, '\t');
        std::getline(fields, size, '\t');
        struct stat info;
        if (stat((folder + "/" + file).c_str(), &info) != 0) return false;
        if (std::to_string(info.st_size) != size) return false;
        ++count;
    }
    return count == sizeof FILES / sizeof FILES[0];
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    using namespace bench;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR   (BENCH_SCALE scales the sizes, default 1)\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    double scale = 1.0;
    if (const char* text = std::getenv("BENCH_SCALE")) scale = std::atof(text);
    if (!(scale > 0) || scale > 100) {
        std::fprintf(stderr, "corpus: BENCH_SCALE must be a number above 0 (and at most 100)\n");
        return 2;
    }
    mkdir(folder.c_str(), 0755);
    if (CorpusIsCurrent(folder, scale)) {
        std::printf("corpus: %s is current (scale %g)\n", folder.c_str(), scale);
        return 0;
    }
    std::remove((folder + "/manifest.tsv").c_str());
    std::ostringstream manifest;
    manifest << ManifestHeader(scale) << "\n";
    for (const FileSpec& entry : FILES) {
        size_t bytes = 0;
        if (!WriteFile(entry, folder, scale, bytes)) return 1;
        std::printf("corpus: %-12s %-18s %9.2f MB\n", entry.name, entry.file, bytes / 1e6);
        std::fflush(stdout);
        manifest << entry.name << '\t' << entry.file << '\t' << bytes << '\t' << entry.encoding << '\t'
                 << entry.scalePoint << '\t' << entry.description << "\n";
    }
    // The manifest goes last: a run that died half way leaves none, and the
    // next run writes everything again.
    std::ofstream out(folder + "/manifest.tsv");
    out << manifest.str();
    return out.good() ? 0 : 1;
}
