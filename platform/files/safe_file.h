// Files saved whole or not at all. The new content goes into a new file in
// the target's folder, and only once all of it is written and on the disk is
// it renamed over the target; a save that fails on the way (a full disk, a
// cut write) leaves the old file exactly as it was. Knows nothing of what
// is written.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/wide_string.h"

namespace qor::platform {

enum ReplacementStart {
    REPLACEMENT_OPEN,    // the new file is open for writing
    REPLACEMENT_DIRECT,  // the target is a device or a pipe, which no file can take the
                         // place of: nothing was created, write to the target itself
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
    // for writing would give it), and when no file can be created in the
    // folder. Discards any replacement begun before.
    ReplacementStart Begin(const WideChar* path);

    bool IsOpen() const;

    // A second handle of the new file, open for writing, for the caller to
    // write through and close before Commit: a descriptor on POSIX, a HANDLE
    // on Windows. -1 (with the last error) when none can be had.
    intptr_t DuplicateWriteHandle() const;

    // Puts the new file in the target's place: flushes it to the disk,
    // closes it and renames it over the target. False (with the last error
    // of the failing step) when any step fails; the new file is then
    // removed and the target is as it was.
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
    NativePath newPath;     // the new file; empty when none exists
    intptr_t handle = -1;
};

}  // namespace qor::platform
