// SPDX-License-Identifier: MIT
// The benchmark's input files, as the corpus manifest describes them.
#ifndef QORXMLOBJ_BENCH_INPUT_FILE_H
#define QORXMLOBJ_BENCH_INPUT_FILE_H

#include <cstddef>
#include <string>
#include <vector>

#include "QorXmlObj.h"

namespace bench {

struct InputFile {
    std::string name;         // label in the tables
    std::string path;
    size_t bytes = 0;         // size of the file
    std::string encoding;     // iconv name of the file's encoding
    int scalePoint = 0;       // nominal MB in the scaling series, 0 when not in it
    std::string description;
};

// Reads DIR/manifest.tsv (written by qorxml_bench_corpus). `header` gets its
// first line, which names the corpus version and scale. False with a message
// on stderr when the manifest is missing or malformed.
bool ReadManifest(const std::string& folder, std::vector<InputFile>& files, std::string& header);

// The file's text converted to UTF-16 (byte-order mark dropped), as a host
// that already holds the document in memory would pass it to LoadXml.
bool ReadUtf16Text(const InputFile& input, QorString& text);

// Bytes in the named encoding (an iconv name) as UTF-16; false when they are
// not valid in it.
bool ToUtf16(const char* bytes, size_t length, const char* encoding, QorString& text);

// A UTF-8 path as the library's UTF-16 path; empty when it is not UTF-8.
QorString WidePath(const std::string& path);

}  // namespace bench

#endif
