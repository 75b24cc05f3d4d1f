// The runtime's buffered byte streams over files, opened by UTF-16 path for
// shared access in untranslated byte mode. A failed step leaves its reason
// in the last error (platform/system_error.h). Knows nothing of the text in
// the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/wide_string.h"

namespace qor::platform {

enum StreamOrigin {
    STREAM_FROM_START,
    STREAM_FROM_END,
};

// One open stream; the holder closes it when it ends. Not copyable.
class CFileStream {
public:
    CFileStream() = default;
    ~CFileStream();
    CFileStream(const CFileStream&) = delete;
    CFileStream& operator=(const CFileStream&) = delete;

    // Opens path (zero-terminated UTF-16, not null) with mode "rb" (an
    // existing file), "wb" (created or emptied) or "ab" (created, or
    // written at its end). Other processes may read and write the file
    // meanwhile. False when it cannot be opened, or is not a file.
    bool Open(const WideChar* path, const char* mode);
    bool IsOpen() const { return file_ != nullptr; }

    // Transfers bytes as one block; returns the bytes transferred. A read
    // that meets the end before the block is whole leaves
    // SYSTEM_ERROR_END_OF_FILE as the last error.
    size_t Read(void* buffer, size_t bytes);
    size_t Write(const void* buffer, size_t bytes);

    bool Seek(int64_t offset, StreamOrigin origin);
    // The position in bytes from the start; -1 on failure.
    int64_t Tell();

    // Flushes and closes; false when that fails (the stream is closed
    // either way). Closing a closed stream succeeds.
    bool Close();

private:
    std::FILE* file_ = nullptr;
};

// Test seam: the count-th call (1 for the next one) of the given step on
// the calling thread fails with errorCode as the last error. One fault is
// armed at a time; STREAM_STEP_NONE disarms it.
enum StreamStep {
    STREAM_STEP_NONE,
    STREAM_STEP_OPEN,
    STREAM_STEP_READ,
    STREAM_STEP_WRITE,
    STREAM_STEP_SEEK,
    STREAM_STEP_TELL,
    STREAM_STEP_CLOSE,
};
void SetStreamFault(StreamStep step, int32_t count, int32_t errorCode);

}  // namespace qor::platform
