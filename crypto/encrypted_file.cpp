// SPDX-License-Identifier: MIT
#include "crypto/encrypted_file.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "platform/files/win32_file.h"

namespace qor {

namespace {

// Sizes from 2^31 bytes on cannot be read in one call nor counted in the
// form's signed 32-bit lengths; such a file is refused before anything is
// allocated for it.
constexpr uint64_t MAX_FILE_BYTES = 0x7FFFFFFF;

bool ReadSized(platform::CWin32File& file, uint64_t size, std::vector<char>* content,
               size_t& got) {
    content->assign(static_cast<size_t>(size) + 1, '\0');
    uint32_t read = 0;
    if (!file.Read(content->data(), static_cast<uint32_t>(size), &read)) return false;
    got = read;
    return true;
}

// A file with no size to give (a pipe, a device) is read in blocks until
// one comes back short; one byte past the longest form allowed is enough
// to refuse it.
bool ReadToEnd(platform::CWin32File& file, std::vector<char>* content, size_t& got) {
    constexpr size_t BLOCK = 65536;
    got = 0;
    for (;;) {
        const size_t room = std::min<size_t>(BLOCK, size_t(MAX_FILE_BYTES) + 1 - got);
        content->resize(got + room + 1);
        uint32_t read = 0;
        if (!file.Read(content->data() + got, static_cast<uint32_t>(room), &read)) return false;
        got += read;
        if (got > MAX_FILE_BYTES) return false;
        if (read < room) return true;
    }
}

}  // namespace

bool ReadFormFile(const WideChar* path, std::vector<char>* content) {
    if (path == nullptr) return false;
    try {
        platform::CWin32File file;
        if (!file.OpenExistingForReading(path)) return false;
        uint64_t size = 0;
        if (!file.QuerySize(&size) || size > MAX_FILE_BYTES) return false;
        size_t got = 0;
        if (!(size != 0 ? ReadSized(file, size, content, got) : ReadToEnd(file, content, got))) {
            return false;
        }
        file.Close();
        // An editor ends a saved file with a line break. Left in, a CR LF
        // pair would be read as one more byte (0) of the form, and a lone LF
        // would make the digits odd.
        size_t end = got;
        while (end > 0 && ((*content)[end - 1] == '\r' || (*content)[end - 1] == '\n')) --end;
        if (end == 0) return false;
        content->resize(end);
        content->push_back('\0');
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool WriteFormFile(const WideChar* path, const char* digits, size_t length) {
    if (path == nullptr || length > MAX_FILE_BYTES) return false;
    try {
        // A failed save leaves an existing file as it was (and the holder
        // removes the new file).
        platform::CWin32File file;
        if (!file.CreateReplacement(path)) return false;
        uint32_t written = 0;
        if (!file.Write(digits, static_cast<uint32_t>(length), &written)) return false;
        return file.CommitReplacement();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace qor
