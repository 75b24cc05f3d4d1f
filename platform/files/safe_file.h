// SPDX-License-Identifier: MIT
// Files saved whole or not at all. The new content goes into a new file in
// the target's folder, and only once all of it is written and on the disk is
// it renamed over the target; a save that fails on the way (a full disk, a
// cut write) leaves the old file exactly as it was. On Linux the new file
// has no name until then (O_TMPFILE), so a killed save leaves nothing; where
// the file system cannot do that, and on Windows, it has a temporary name,
// which a killed save leaves behind. A device, a pipe or a process's open
// file (/dev/stdout, /dev/fd/N, /proc/PID/fd/N) has no place a new file
// could take: it is written directly. Knows nothing of what is written.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/wide_string.h"

namespace qor::platform {

enum ReplacementStart {
    REPLACEMENT_OPEN,    // the new file is open for writing
    REPLACEMENT_DIRECT,  // the target is a device, a pipe or a process's open file,
                         // which no file can take the place of: the target itself is
                         // open for writing (this process's own descriptor shared, at
                         // its position; another process's appended to), nothing was
                         // created, and Commit only closes it
    REPLACEMENT_FAILED,  // nothing was created; the last error says why
};

// One replacement of one file. Not copyable; a replacement that ends without
// Commit is discarded.
class CFileReplacement {
public:
    CFileReplacement() = default;
    ~CFileReplacement();
    CFileReplacement(const CFileReplacement&) = delete;
    CFileReplacement& operator=(const CFileReplacement&) = delete;

    // Begins replacing the file at path (zero-terminated UTF-16, not null).
    // A symbolic link is followed to the file it names, and that file is
    // the one replaced; the link stays. The new file gets the target's
    // permission bits (on Windows its hidden, system and archive
    // attributes) when the target exists, else what a newly created file
    // gets. Fails on a directory (SYSTEM_ERROR_NOT_A_FILE), on a file
    // that could not be opened for writing (the system's code, as an open
    // for writing would give it), on a pipe without a reader, and when no
    // file can be created in the folder. Discards any replacement begun
    // before.
    ReplacementStart Begin(const WideChar* path);

    bool IsOpen() const;

    // A second handle of the new file, open for writing, for the caller to
    // write through and close before Commit: a descriptor on POSIX, a HANDLE
    // on Windows. -1 (with the last error) when none can be had.
    intptr_t DuplicateWriteHandle() const;

    // Puts the new file in the target's place: flushes it to the disk,
    // names it if it has no name yet, closes it and renames it over the
    // target. False (with the last error of the failing step) when any step
    // fails; the new file is then removed and the target is as it was. A
    // direct target is only closed.
    bool Commit();

    // Closes and removes the new file; the target stays as it was, and the
    // last error too. Does nothing when no replacement is open.
    void Discard();

private:
#if defined(_WIN32)
    using NativePath = std::wstring;
#else
    using NativePath = std::string;
#endif
    NativePath targetPath;  // the file that is replaced, links followed
    NativePath newPath;     // the new file; empty when none exists or it has no name
    intptr_t handle = -1;
    bool direct = false;   // handle is the target itself
    bool unnamed = false;  // handle is a new file without a name (Linux)
};

}  // namespace qor::platform
