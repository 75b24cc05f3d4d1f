// SPDX-License-Identifier: MIT
#include "platform/reference_dump.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

#if defined(QOR_HAVE_LZMA)
#include <lzma.h>
#endif

namespace qor::test {

namespace {

// Both data files, the xz dump and the case results, are opened under this folder. The path ends
// in a slash because file names are appended to it directly.
const std::string REFERENCE_DIR = std::string(QOR_SOURCE_DIR) + "/data/windows-conversions/";

// Both letter cases are accepted. A character that is no hex digit counts as 0, so a malformed
// field yields wrong values rather than an error.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

// The fields of a record are split at white space, so an empty one could not be read back; "-"
// stands for it. Otherwise each pair of digits makes one byte: "82A0" gives 0x82 and 0xA0. A digit
// left without a partner is dropped.
std::string HexBytes(const std::string& field) {
    std::string bytes;
    if (field == "-") return bytes;
    for (size_t i = 0; i + 1 < field.size(); i += 2) {
        bytes.push_back(char(HexDigit(field[i]) << 4 | HexDigit(field[i + 1])));
    }
    return bytes;
}

// Four digits make one UTF-16 unit, highest digit first: "3042" gives 0x3042. A character outside
// the basic plane takes eight digits and becomes two units, its surrogate pair.
std::u16string HexUnits(const std::string& field) {
    std::u16string units;
    if (field == "-") return units;
    for (size_t i = 0; i + 3 < field.size(); i += 4) {
        units.push_back(char16_t(HexDigit(field[i]) << 12 | HexDigit(field[i + 1]) << 8 |
                                 HexDigit(field[i + 2]) << 4 | HexDigit(field[i + 3])));
    }
    return units;
}

// A record line without its code page: "D bytes n units" or
// "E units n bytes used".
bool ParseRecord(std::istringstream& fields, RecordedConversion* record) {
    // "D 82A0 1 3042" decodes two bytes to one unit; "E 3042 2 82A0 0" encodes one unit to two
    // bytes with the used flag 0. On false the record may be half filled, so callers drop it.
    std::string kind, input, output;
    if (!(fields >> kind >> input >> record->result >> output)) return false;
    record->decode = kind == "D";
    if (record->decode) {
        record->bytes = HexBytes(input);
        record->units = HexUnits(output);
        record->used = -1;
    } else {
        record->units = HexUnits(input);
        record->bytes = HexBytes(output);
        if (!(fields >> record->used)) return false;
    }
    return true;
}

#if defined(QOR_HAVE_LZMA)
// Feeds the decompressed dump to onLine one line at a time until onLine
// returns false or the dump ends.
bool ForEachDumpLine(const std::function<bool(const std::string&)>& onLine) {
    // The deleter closes the file on each way out, early returns included.
    std::unique_ptr<FILE, int (*)(FILE*)> file(
        std::fopen((REFERENCE_DIR + "winref.dump.xz").c_str(), "rb"), &std::fclose);
    if (!file) return false;
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&stream, UINT64_MAX, 0) != LZMA_OK) return false;
    // Set up only after the decoder was initialised; from here each return releases the decoder's
    // memory.
    std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> guard(&stream, &lzma_end);
    std::vector<unsigned char> input(1 << 16);
    std::vector<unsigned char> output(1 << 18);
    std::string line;
    lzma_action action = LZMA_RUN;
    for (;;) {
        if (stream.avail_in == 0 && action == LZMA_RUN) {
            stream.next_in = input.data();
            stream.avail_in = std::fread(input.data(), 1, input.size(), file.get());
            // An empty read switches to LZMA_FINISH for good. A dump cut short then makes
            // lzma_code report an error once it can get no further, so the loop ends instead of
            // spinning.
            if (stream.avail_in == 0) action = LZMA_FINISH;
        }
        stream.next_out = output.data();
        stream.avail_out = output.size();
        const lzma_ret status = lzma_code(&stream, action);
        if (status != LZMA_OK && status != LZMA_STREAM_END) return false;
        const size_t produced = output.size() - stream.avail_out;
        const char* text = reinterpret_cast<const char*>(output.data());
        size_t start = 0;
        while (start < produced) {
            const void* found = std::memchr(text + start, '\n', produced - start);
            if (!found) {
                // The line goes on in the next output block: keep this part, and the following
                // round appends the rest to it.
                line.append(text + start, produced - start);
                break;
            }
            const size_t stop = size_t(static_cast<const char*>(found) - text);
            line.append(text + start, stop - start);
            start = stop + 1;
            // The dump was written on Windows: lines end with CR LF.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Being stopped by onLine counts as success; false is kept for a dump that cannot be
            // opened or decoded.
            if (!onLine(line)) return true;
            line.clear();
        }
        if (status == LZMA_STREAM_END) return true;
    }
}
#else
// Without lzma no line is delivered, so the readers below return their empty results.
bool ForEachDumpLine(const std::function<bool(const std::string&)>&) {
    return false;
}
#endif

// "CP 932 1" gives code page 932, valid. The page may be partly written even when this returns
// false.
bool ParseHeader(const std::string& line, RecordedCodePage* page) {
    std::istringstream fields(line);
    std::string kind;
    int valid = 0;
    if (!(fields >> kind >> page->codePage >> valid) || kind != "CP") return false;
    page->valid = valid == 1;
    return true;
}

}  // namespace

bool CanReadReferenceDump() {
#if defined(QOR_HAVE_LZMA)
    return true;
#else
    return false;
#endif
}

RecordedCodePage ReadReferenceCodePage(uint32_t codePage) {
    RecordedCodePage page;
    // The closing space keeps code page 93 from matching the header of 932.
    const std::string header = "CP " + std::to_string(codePage) + " ";
    const std::string end = "END " + std::to_string(codePage);
    bool inside = false;
    bool complete = false;
    ForEachDumpLine([&](const std::string& line) {
        if (!inside) {
            inside = line.compare(0, header.size(), header) == 0 && ParseHeader(line, &page);
            // Lines ahead of the wanted header are passed over without being parsed.
            return true;
        }
        if (line == end) {
            complete = true;
            return false;
        }
        std::istringstream fields(line);
        RecordedConversion record;
        record.codePage = codePage;
        // A line inside the section that is no complete record is skipped, not treated as the end.
        if (ParseRecord(fields, &record)) page.conversions.push_back(std::move(record));
        return true;
    });
    // A missing section, a failed read and a section without its END line all end here, so a
    // partial page is not handed out.
    if (!complete) return RecordedCodePage();
    return page;
}

std::vector<RecordedCodePage> ReadReferenceHeaders() {
    std::vector<RecordedCodePage> pages;
    ForEachDumpLine([&](const std::string& line) {
        RecordedCodePage page;
        // The cheap prefix test spares the many record lines a string stream each.
        if (line.compare(0, 3, "CP ") == 0 && ParseHeader(line, &page)) pages.push_back(page);
        return true;
    });
    return pages;
}

std::vector<RecordedConversion> ReadReferenceCases() {
    std::vector<RecordedConversion> cases;
    std::ifstream in(REFERENCE_DIR + "cases.out");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        RecordedConversion record;
        // Here each line carries its own code page ahead of the record, as in "932 D 82A0 1 3042".
        if (fields >> record.codePage && ParseRecord(fields, &record)) cases.push_back(record);
    }
    return cases;
}

}  // namespace qor::test
