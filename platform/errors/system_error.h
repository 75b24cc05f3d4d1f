// SPDX-License-Identifier: MIT
// The calling thread's last error from a failed platform step and the
// system's message for it: GetLastError and FormatMessageW on Windows, errno
// and its message text elsewhere. Knows nothing of what failed.
#pragma once

#include <cstdint>

#include "runtime/wide_string.h"

namespace qor::platform {

// Reasons the library itself gives a step's failure, each with the code of
// the platform that stands closest to it.
enum SystemErrorReason {
    SYSTEM_ERROR_FILE_TOO_LARGE,     // lengths beyond 32 bits (EFBIG, ERROR_FILE_TOO_LARGE)
    SYSTEM_ERROR_END_OF_FILE,        // a read met the end early (ENODATA, ERROR_HANDLE_EOF)
    SYSTEM_ERROR_INVALID_PARAMETER,  // e.g. an empty block to write (EINVAL, ERROR_INVALID_PARAMETER)
    SYSTEM_ERROR_NOT_A_FILE,         // a directory where a file is due (EISDIR, ERROR_ACCESS_DENIED)
};

// The calling thread's last error code.
int32_t LastErrorCode();

// Sets the calling thread's last error code, as LastErrorCode gave it.
void SetLastErrorCode(int32_t code);

// Sets the calling thread's last error code to the platform's code for reason.
void SetLastErrorReason(SystemErrorReason reason);

// The platform's code for reason.
int32_t ErrorCodeFor(SystemErrorReason reason);

// The system's message for code, cut before its first carriage return or
// line feed. Empty when the system has none, or when it does not fit in
// SYSTEM_MESSAGE_ROOM units with its terminating zero.
WideString ErrorMessageText(int32_t code);

constexpr int32_t SYSTEM_MESSAGE_ROOM = 100;

}  // namespace qor::platform
