// SPDX-License-Identifier: MIT
#include "platform/files/native_path_posix.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdint>

#include "platform/codepages/code_page_conversion.h"

namespace qor::platform {

// Turns UTF-16 paths into UTF-8 by checking surrogates and counting units first, then measuring
// and converting, and repeats an open for as long as it fails with EINTR.
bool ToNativePath(const WideChar* path, std::string* bytes) {
    if (path == nullptr) return false;
    bytes->clear();
    int length = 0;
    while (path[length] != 0) {
        if (length >= INT32_MAX - 2) return false;
        // A lone surrogate has no UTF-8 form: any stand-in would name another
        // file, which a save would then overwrite.
        const WideChar unit = path[length];
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            // Looking one unit ahead stays inside the string: at worst it meets the terminator,
            // which is no low surrogate. D83D DE00 passes and adds two to length.
            const bool paired = unit <= 0xDBFF && path[length + 1] >= 0xDC00 &&
                                path[length + 1] <= 0xDFFF;
            if (!paired) return false;
            ++length;
        }
        ++length;
    }
    // Without this return an empty path would need no bytes and be refused below as a failed
    // conversion.
    if (length == 0) return true;
    const int needed =
        WideCharToMultiByte(CP_UTF8, 0, path, length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return false;
    bytes->assign(static_cast<size_t>(needed), '\0');
    return WideCharToMultiByte(CP_UTF8, 0, path, length, &(*bytes)[0], needed, nullptr,
                               nullptr) == needed;
}

int OpenRetrying(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace qor::platform
