// SPDX-License-Identifier: MIT
// What the platforms' CFileStream share: the open, the close, which also
// lets go of an input read whole into memory, and the end of a write
// through a replacement, where only a file closed without error takes the
// target's place.
#include "platform/files/file_stream.h"
#include "platform/files/stream_fault.h"

namespace qor::platform {

CFileStream::~CFileStream() { Close(); }

bool CFileStream::Open(const WideChar* path, const char* mode) {
    Close();
    if (FaultHits(STREAM_STEP_OPEN)) return false;
    return OpenFile(path, mode);
}

bool CFileStream::Close() {
    DropInput();
    bool closed = CloseFile();
    replacement.Discard();
    return closed;
}

void CFileStream::DropInput() {
    fromInput = false;
    std::string().swap(input);
    inputAt = 0;
}

bool CFileStream::CommitReplacement() {
    if (!replacement.IsOpen()) return Close();
    // The buffered bytes reach the new file at the close; only a complete
    // file takes the target's place.
    if (!CloseFile() || FaultHits(STREAM_STEP_COMMIT)) {
        replacement.Discard();
        return false;
    }
    return replacement.Commit();
}

}  // namespace qor::platform
