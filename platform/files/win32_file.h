// SPDX-License-Identifier: MIT
// Whole-file reads and writes through the system's file handles, with the
// contract of the Windows calls they stand for (CreateFileW, GetFileSize,
// ReadFile, WriteFile, CloseHandle). The encrypted files use them: one open,
// one read or one write of the whole text, one close. A file is written as
// a replacement (platform/safe_file.h): it takes the old file's place only
// once all of it is written.
#pragma once

#include <cstdint>

#include "platform/files/safe_file.h"
#include "runtime/wide_string.h"

namespace qor::platform {

// One open file; the holder closes it when it ends. Not copyable.
class CWin32File {
public:
    CWin32File() = default;
    ~CWin32File();
    CWin32File(const CWin32File&) = delete;
    CWin32File& operator=(const CWin32File&) = delete;

    // Opens an existing file for reading, others may read it meanwhile
    // (GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL).
    // path: zero-terminated UTF-16. A pipe or a device opens too, to be read
    // to its end. False when it cannot be opened, or is a directory. Closes
    // any file held before.
    bool OpenExistingForReading(const WideChar* path);

    // Opens for writing a new file that takes the place of the file at path
    // (the one a link there leads to) only at CommitReplacement; until then
    // the file at path, if any, is untouched. A device, a pipe or a
    // process's open file is written directly instead (platform/safe_file.h).
    // False when path is a directory, cannot be opened for writing, or no
    // new file can be created beside it.
    bool CreateReplacement(const WideChar* path);

    // Closes a file from CreateReplacement and puts it in the target's
    // place. False when the close or that fails; the target then holds what
    // it held before.
    bool CommitReplacement();

    bool IsOpen() const;

    // The file's whole size in bytes; 0 for one that has none to give (a
    // pipe, a device, a file of /proc), which is read until Read gives fewer
    // bytes than asked for. False when not open or unknown.
    bool QuerySize(uint64_t* size) const;

    // Reads up to count bytes in one call, as ReadFile does on a file: it
    // returns fewer only at the end of the file (of a pipe: once its writer
    // has closed it). *bytesRead is set to the number read. False on a read
    // error.
    bool Read(void* buffer, uint32_t count, uint32_t* bytesRead);

    // Writes count bytes in one call. True only when all of them were
    // written; *bytesWritten is set to the number written.
    bool Write(const void* buffer, uint32_t count, uint32_t* bytesWritten);

    // Closes the file; false when the system reports an error (on a written
    // file that may mean the data did not reach it). Does nothing, returning
    // true, when no file is open. A file from CreateReplacement is removed.
    bool Close();

private:
    bool CloseHandleOnly();

    intptr_t handle = -1;  // a descriptor, or the system's handle value
    CFileReplacement replacement;
};

}  // namespace qor::platform
