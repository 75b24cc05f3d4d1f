// SPDX-License-Identifier: MIT
// What every POSIX file call of the platform layer starts with: the
// library's UTF-16 path as the system's bytes, and an open that a signal
// does not fail.
#pragma once

#include <sys/types.h>

#include <string>

#include "runtime/wide_string.h"

namespace qor::platform {

// The UTF-8 bytes of a zero-terminated path. An empty path gives no bytes
// (the open then fails as the system decides). False for a null path and for
// one with a lone surrogate, which names no file here.
bool ToNativePath(const WideChar* path, std::string* bytes);

// open(2), again for as long as a signal interrupts it.
int OpenRetrying(const char* path, int flags, mode_t mode = 0);

}  // namespace qor::platform
