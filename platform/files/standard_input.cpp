// SPDX-License-Identifier: MIT
// Streams read whole into memory: standard input, and files that have no
// size to seek to (pipes, devices, files of /proc), because the readers of
// files take a file's length first.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/errors/system_error.h"
#include "platform/files/file_stream.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace qor::platform {

bool CFileStream::OpenStandardInput(int64_t limitBytes) {
    Close();
#if defined(_WIN32)
    // Bytes as they come: text mode would end the input at a Ctrl-Z and
    // turn CR LF into LF.
    ::_setmode(::_fileno(stdin), _O_BINARY);
#endif
    const bool read = ReadWhole(stdin, limitBytes);
    // Read to its end: a later command reading standard input finds it
    // at the end, not in an error state it did not cause.
    std::clearerr(stdin);
    return read;
}

bool CFileStream::OpenForReading(const WideChar* path, int64_t limitBytes) {
    if (!Open(path, "rb")) return false;
    if (HasKnownSize()) return true;
    std::FILE* file = runtimeFile;
    runtimeFile = nullptr;
    // Straight into the text, and not a buffer's worth past the limit.
    std::setvbuf(file, nullptr, _IONBF, 0);
    const bool read = ReadWhole(file, limitBytes);
    const int32_t code = LastErrorCode();
    // Only read from, so nothing is lost when the close fails.
    std::fclose(file);
    if (!read) SetLastErrorCode(code);
    return read;
}

bool CFileStream::ReadWhole(std::FILE* from, int64_t limitBytes) {
    std::string bytes;
    constexpr int64_t block = 65536;
    for (;;) {
        // One byte past the limit tells that there is more than it allows;
        // a device without an end is read no further.
        const int64_t left = limitBytes + 1 - static_cast<int64_t>(bytes.size());
        const size_t room = static_cast<size_t>(std::clamp<int64_t>(left, 0, block));
        const size_t had = bytes.size();
        bytes.resize(had + room);
        const size_t got = std::fread(&bytes[had], 1, room, from);
        bytes.resize(had + got);
        if (static_cast<int64_t>(bytes.size()) > limitBytes) {
            SetLastErrorReason(SYSTEM_ERROR_FILE_TOO_LARGE);
            return false;
        }
        if (got < room) break;
    }
    if (std::ferror(from) != 0) return false;
    input.swap(bytes);
    inputAt = 0;
    fromInput = true;
    return true;
}

size_t CFileStream::ReadInput(void* buffer, size_t bytes) {
    size_t done = std::min(bytes, input.size() - inputAt);
    if (done > 0) std::memcpy(buffer, input.data() + inputAt, done);
    inputAt += done;
    if (done < bytes) SetLastErrorReason(SYSTEM_ERROR_END_OF_FILE);
    return done;
}

bool CFileStream::SeekInput(int64_t offset, StreamOrigin origin) {
    int64_t base = origin == STREAM_FROM_END ? static_cast<int64_t>(input.size()) : 0;
    if (offset < -base) {
        SetLastErrorReason(SYSTEM_ERROR_INVALID_PARAMETER);
        return false;
    }
    // As on a file, a position past the end reads nothing.
    inputAt = static_cast<size_t>(std::min<int64_t>(base + offset, static_cast<int64_t>(input.size())));
    return true;
}

}  // namespace qor::platform
