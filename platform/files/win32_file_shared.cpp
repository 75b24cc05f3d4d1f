// SPDX-License-Identifier: MIT
// What the platforms' CWin32File share: the end of a write through a
// replacement, where only a file closed without error takes the target's
// place.
#include "platform/files/win32_file.h"

namespace qor::platform {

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
