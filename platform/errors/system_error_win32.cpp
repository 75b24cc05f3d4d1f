// SPDX-License-Identifier: MIT
// The last error and its message on Windows: GetLastError and the system's
// message table through FormatMessageW.
#ifdef _WIN32

// The library's headers come ahead of <windows.h>, whose macros (CP_UTF8
// and the like) would rewrite names declared in them.
#include "platform/errors/system_error.h"

#include "platform/windows/windows_api.h"

namespace qor::platform {

int32_t LastErrorCode() { return static_cast<int32_t>(::GetLastError()); }

void SetLastErrorCode(int32_t code) { ::SetLastError(static_cast<DWORD>(code)); }

int32_t ErrorCodeFor(SystemErrorReason reason) {
    switch (reason) {
    case SYSTEM_ERROR_FILE_TOO_LARGE:
        return ERROR_FILE_TOO_LARGE;
    case SYSTEM_ERROR_END_OF_FILE:
        return ERROR_HANDLE_EOF;
    case SYSTEM_ERROR_INVALID_PARAMETER:
        return ERROR_INVALID_PARAMETER;
    case SYSTEM_ERROR_NOT_A_FILE:
        // What CreateFileW itself reports for a directory.
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_INVALID_PARAMETER;
}

void SetLastErrorReason(SystemErrorReason reason) {
    ::SetLastError(static_cast<DWORD>(ErrorCodeFor(reason)));
}

WideString ErrorMessageText(int32_t code) {
    // A message longer than the room makes FormatMessageW fail, and then
    // there is no text at all rather than a cut one.
    WCHAR room[SYSTEM_MESSAGE_ROOM];
    DWORD units = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, static_cast<DWORD>(code), 0, room,
                                   SYSTEM_MESSAGE_ROOM, nullptr);
    if (units == 0 || units >= static_cast<DWORD>(SYSTEM_MESSAGE_ROOM)) return WideString();
    WideString message(room, room + units);
    size_t lineEnd = message.find_first_of(QOR_TEXT("\r\n"));
    if (lineEnd != WideString::npos) message.resize(lineEnd);
    return message;
}

}  // namespace qor::platform

#endif  // _WIN32
