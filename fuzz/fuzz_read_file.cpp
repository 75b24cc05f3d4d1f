// SPDX-License-Identifier: MIT
// The document file reader on arbitrary bytes: byte-order marks,
// declarations naming any code page, zero bytes, odd lengths. The bytes go
// into an in-memory file, are read with ReadDocumentFile and parsed; the
// text must match the marks it was read by, and the index must describe it.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "encoding/byte_order_marks.h"
#include "encoding/text_file.h"
#include "engine/xml_doc.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/index_check.h"
#include "platform/codepages/code_page_conversion.h"

namespace {

using qor::WideChar;
using qor::WideString;

// One in-memory file for the whole run, refilled for every input.
struct CMemoryFile {
    int fd = -1;
    WideString path;

    CMemoryFile() {
        fd = memfd_create("fuzz_read_file", 0);
        FUZZ_CHECK(fd >= 0);
        std::string narrow = "/proc/self/fd/" + std::to_string(fd);
        path.assign(narrow.begin(), narrow.end());
    }

    void Fill(const uint8_t* data, size_t size) {
        FUZZ_CHECK(ftruncate(fd, 0) == 0);
        size_t done = 0;
        while (done < size) {
            ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
            FUZZ_CHECK(n > 0);
            done += static_cast<size_t>(n);
        }
    }
};

bool StartsWith(const uint8_t* data, size_t size, const char* mark, size_t length) {
    return size >= length && std::memcmp(data, mark, length) == 0;
}

// The text of a file behind a UTF-16 mark: its whole units, zero units
// dropped, bytes swapped for the big-endian mark.
WideString Utf16Text(const uint8_t* data, size_t size, bool bigEndian) {
    WideString text;
    for (size_t i = 0; i + 1 < size; i += 2) {
        WideChar unit = bigEndian ? static_cast<WideChar>(data[i] << 8 | data[i + 1])
                                  : static_cast<WideChar>(data[i + 1] << 8 | data[i]);
        if (unit != 0) text.push_back(unit);
    }
    return text;
}

// The text of a file behind the UTF-8 mark: its bytes without zero bytes,
// decoded as UTF-8 by the platform.
WideString Utf8Text(const uint8_t* data, size_t size) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] != 0) bytes.push_back(static_cast<char>(data[i]));
    }
    if (bytes.empty()) return WideString();
    int count = qor::platform::MultiByteToWideChar(qor::platform::CP_UTF8, 0, bytes.data(),
                                                   static_cast<int>(bytes.size()), nullptr, 0);
    WideString text(static_cast<size_t>(count), u'\0');
    qor::platform::MultiByteToWideChar(qor::platform::CP_UTF8, 0, bytes.data(),
                                       static_cast<int>(bytes.size()), text.data(), count);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CMemoryFile file;
    file.Fill(data, size);

    qor::CXmlDoc doc;
    FUZZ_CHECK(qor::ReadDocumentFile(file.path.c_str(), doc.docText, &doc.resultLog,
                                     &doc.docFlags));
    const uint32_t marks = qor::BOM_UTF8 | qor::BOM_UTF16LE | qor::BOM_UTF16BE;
    FUZZ_CHECK((doc.docFlags & ~marks) == 0);
    if (StartsWith(data, size, "\xEF\xBB\xBF", 3)) {
        FUZZ_CHECK(doc.docFlags == qor::BOM_UTF8);
        FUZZ_CHECK(doc.docText == Utf8Text(data + 3, size - 3));
    } else if (StartsWith(data, size, "\xFF\xFE", 2)) {
        FUZZ_CHECK(doc.docFlags == qor::BOM_UTF16LE);
        FUZZ_CHECK(doc.docText == Utf16Text(data + 2, size - 2, false));
    } else if (StartsWith(data, size, "\xFE\xFF", 2)) {
        FUZZ_CHECK(doc.docFlags == qor::BOM_UTF16BE);
        FUZZ_CHECK(doc.docText == Utf16Text(data + 2, size - 2, true));
    } else {
        FUZZ_CHECK(doc.docFlags == 0);
    }

    bool wellFormed = doc.ParseDocument();
    qor::fuzz::CheckIndex(doc);
    qor::fuzz::CheckVerdict(doc, wellFormed);
    qor::fuzz::WalkWithCursor(doc);
    return 0;
}
