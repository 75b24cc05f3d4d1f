// SPDX-License-Identifier: MIT
// The runtime's buffered byte streams over files, opened by UTF-16 path for
// shared access in untranslated byte mode. A failed step leaves its reason
// in the last error (platform/system_error.h). Knows nothing of the text in
// the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/files/safe_file.h"
#include "runtime/wide_string.h"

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
    bool IsOpen() const { return runtimeFile != nullptr || fromInput; }

    // Opens the process's standard input for reading, as bytes (a pipe and
    // a terminal included, which cannot seek): all of it is read at once,
    // so that Seek and Tell work as on a file. False when a read fails, or
    // when it holds more than limitBytes (SYSTEM_ERROR_FILE_TOO_LARGE).
    bool OpenStandardInput(int64_t limitBytes);

    // Opens an existing file for reading, as Open(path, "rb") does. A file
    // that has no size to seek to (a pipe, a device, a file of /proc, and an
    // empty file) is read to its end at once, as standard input is; false
    // when it holds more than limitBytes (SYSTEM_ERROR_FILE_TOO_LARGE), which
    // is found by reading one byte past them and no more.
    bool OpenForReading(const WideChar* path, int64_t limitBytes);

    // Opens for writing a new file that takes the place of the file at path
    // only at CommitReplacement (platform/safe_file.h); Close without it
    // removes the new file and leaves the target as it was. A target that
    // is a device, a pipe or a process's open file is written directly
    // instead (platform/safe_file.h). False when the target is a directory,
    // cannot be opened for writing, or no new file can be created beside it.
    bool OpenReplacement(const WideChar* path);

    // Flushes and closes the stream and, for one from OpenReplacement, puts
    // the new file in the target's place. False when a step fails; the
    // target then holds what it held before.
    bool CommitReplacement();

    // Transfers bytes as one block; returns the bytes transferred. A read
    // that meets the end before the block is whole leaves
    // SYSTEM_ERROR_END_OF_FILE as the last error.
    size_t Read(void* buffer, size_t bytes);
    size_t Write(const void* buffer, size_t bytes);

    bool Seek(int64_t offset, StreamOrigin origin);
    // The position in bytes from the start; -1 on failure.
    int64_t Tell();

    // Flushes and closes; false when that fails (the stream is closed
    // either way). Closing a closed stream succeeds. A new file from
    // OpenReplacement is removed.
    bool Close();

private:
    bool OpenFile(const WideChar* path, const char* mode);
    // Whether the open file's size is known: a file on disk whose size the
    // system gives as more than 0.
    bool HasKnownSize();
    bool ReadWhole(std::FILE* from, int64_t limitBytes);
    // Lets go of an input read whole; the stream then reads from a file
    // again, or from nothing.
    void DropInput();
    // Closes the runtime's file alone; a replacement is left to the caller.
    bool CloseFile();
    size_t ReadInput(void* buffer, size_t bytes);
    bool SeekInput(int64_t offset, StreamOrigin origin);

    std::FILE* runtimeFile = nullptr;
    CFileReplacement replacement;
    // Standard input, or a file without a known size, read whole.
    std::string input;
    size_t inputAt = 0;
    bool fromInput = false;
};

// Test seam: the count-th call (1 for the next one) of the given step on
// the calling thread fails with errorCode as the last error. One fault or
// action is armed at a time; STREAM_STEP_NONE disarms it.
enum StreamStep {
    STREAM_STEP_NONE,
    STREAM_STEP_OPEN,
    STREAM_STEP_READ,
    STREAM_STEP_WRITE,
    STREAM_STEP_SEEK,
    STREAM_STEP_TELL,
    STREAM_STEP_CLOSE,
    STREAM_STEP_COMMIT,  // the rename of CommitReplacement, after the close
    STREAM_STEP_UNNAMED,  // the new file without a name that OpenReplacement makes on
                          // Linux: a hit makes it use a named one instead
};
void SetStreamFault(StreamStep step, int32_t count, int32_t errorCode);

// Test seam: action(context) runs on the calling thread just before the
// count-th call of the given step, which then goes ahead; e.g. to change a
// file between two steps of one operation. Replaces an armed fault.
void SetStreamAction(StreamStep step, int32_t count, void (*action)(void*), void* context);

}  // namespace qor::platform
