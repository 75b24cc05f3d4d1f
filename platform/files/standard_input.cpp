// SPDX-License-Identifier: MIT
// Standard input as a stream: read whole into memory, because a pipe or a
// terminal cannot seek and the readers of files take a file's length first.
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
    std::string bytes;
    char block[65536];
    for (;;) {
        size_t got = std::fread(block, 1, sizeof block, stdin);
        if (static_cast<int64_t>(bytes.size() + got) > limitBytes) {
            SetLastErrorReason(SYSTEM_ERROR_FILE_TOO_LARGE);
            return false;
        }
        bytes.append(block, got);
        if (got < sizeof block) break;
    }
    // Read to its end: a later command reading standard input finds it
    // at the end, not in an error state it did not cause.
    bool failed = std::ferror(stdin) != 0;
    std::clearerr(stdin);
    if (failed) return false;
    input_.swap(bytes);
    inputAt_ = 0;
    fromInput_ = true;
    return true;
}

size_t CFileStream::ReadInput(void* buffer, size_t bytes) {
    size_t done = std::min(bytes, input_.size() - inputAt_);
    if (done > 0) std::memcpy(buffer, input_.data() + inputAt_, done);
    inputAt_ += done;
    if (done < bytes) SetLastErrorReason(SYSTEM_ERROR_END_OF_FILE);
    return done;
}

bool CFileStream::SeekInput(int64_t offset, StreamOrigin origin) {
    int64_t base = origin == STREAM_FROM_END ? static_cast<int64_t>(input_.size()) : 0;
    if (offset < -base) {
        SetLastErrorReason(SYSTEM_ERROR_INVALID_PARAMETER);
        return false;
    }
    // As on a file, a position past the end reads nothing.
    inputAt_ = static_cast<size_t>(std::min<int64_t>(base + offset, static_cast<int64_t>(input_.size())));
    return true;
}

}  // namespace qor::platform
