// SPDX-License-Identifier: MIT
// What the platforms' CWin32File share: a write through a replacement,
// from its start to its end, where only a file closed without error takes
// the target's place.
#include "platform/files/win32_file.h"

namespace qor::platform {

bool CWin32File::CreateReplacement(const WideChar* path) {
    Close();
    if (path == nullptr) return false;
    // A pipe or a device is written directly (platform/files/safe_file.h).
    if (replacement.Begin(path) == REPLACEMENT_FAILED) return false;
    handle = replacement.DuplicateWriteHandle();
    if (!IsOpen()) {
        replacement.Discard();
        return false;
    }
    return true;
}

bool CWin32File::Close() {
    bool closed = CloseHandleOnly();
    replacement.Discard();
    return closed;
}

bool CWin32File::CommitReplacement() {
    if (!replacement.IsOpen()) return Close();
    if (!CloseHandleOnly()) {
        replacement.Discard();
        return false;
    }
    return replacement.Commit();
}

}  // namespace qor::platform
