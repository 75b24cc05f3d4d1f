// SPDX-License-Identifier: MIT
// Reading the manifest and preparing the in-memory text of an input file.
#include "bench/input_file.h"

#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace bench {

// Entries are appended to `files`, and those read before a malformed line stay there when the
// result is false. An empty manifest fails like an absent one, since there is no header to read.
bool ReadManifest(const std::string& folder, std::vector<InputFile>& files, std::string& header) {
    std::ifstream manifest(folder + "/manifest.tsv");
    if (!std::getline(manifest, header)) {
        std::fprintf(stderr, "bench: no manifest in %s (run qorxml_bench_corpus first)\n",
                     folder.c_str());
        return false;
    }
    std::string line;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        InputFile input;
        std::string file, bytes, scalePoint;
        std::getline(fields, input.name, '\t');
        std::getline(fields, file, '\t');
        std::getline(fields, bytes, '\t');
        std::getline(fields, input.encoding, '\t');
        std::getline(fields, scalePoint, '\t');
        // Without a delimiter this takes the rest of the line, so a description may itself hold
        // tabs. Fields absent from a short line stay empty, and the check below insists only on
        // name, file and size.
        std::getline(fields, input.description);
        if (input.name.empty() || file.empty() || bytes.empty()) {
            std::fprintf(stderr, "bench: malformed manifest line: %s\n", line.c_str());
            return false;
        }
        input.path = folder + "/" + file;
        input.bytes = std::stoull(bytes);
        input.scalePoint = scalePoint.empty() ? 0 : std::stoi(scalePoint);
        files.push_back(input);
    }
    return true;
}

namespace {

// An empty file succeeds with empty `bytes`.
bool ReadBytes(const std::string& path, std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bytes.clear();
    char buffer[1 << 16];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    // fread returns 0 both at the end and on an error; only ferror tells them apart, and it must
    // be asked before fclose.
    bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

}  // namespace

// `text` is written only on success, which WidePath relies on to return an empty string for bad
// input.
bool ToUtf16(const char* bytes, size_t length, const char* encoding, QorString& text) {
    // Naming the byte order keeps iconv from putting a byte-order mark in front of the output.
    iconv_t converter = iconv_open("UTF-16LE", encoding);
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    // Room for one 2-byte unit per input byte. An encoding that needed more would make iconv fail,
    // not overrun. For the two UTF-8 bytes of "é" the buffer has 20 bytes, 18 are left over, and
    // `units` is 1.
    std::string wide(length * 2 + 16, '\0');
    char* in = const_cast<char*>(bytes);
    size_t inLeft = length;
    char* out = &wide[0];
    size_t outLeft = wide.size();
    size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
    iconv_close(converter);
    if (done == static_cast<size_t>(-1) || inLeft != 0) return false;
    size_t units = (wide.size() - outLeft) / 2;
    // The host is little-endian, so the UTF-16LE bytes are the units.
    text.resize(units);
    if (units > 0) std::memcpy(&text[0], wide.data(), units * 2);
    return true;
}

bool ReadUtf16Text(const InputFile& input, QorString& text) {
    std::string bytes;
    if (!ReadBytes(input.path, bytes)) return false;
    size_t skip = 0;
    // The mark would otherwise be converted into a leading U+FEFF. A file shorter than the mark
    // compares unequal, so nothing is skipped.
    if (input.encoding == "UTF-16LE" && bytes.compare(0, 2, "\xFF\xFE") == 0) skip = 2;
    if (input.encoding == "UTF-8" && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) skip = 3;
    return ToUtf16(bytes.data() + skip, bytes.size() - skip, input.encoding.c_str(), text);
}

QorString WidePath(const std::string& path) {
    QorString wide;
    ToUtf16(path.data(), path.size(), "UTF-8", wide);
    return wide;
}

}  // namespace bench
