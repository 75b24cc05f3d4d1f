// SPDX-License-Identifier: MIT
// The last error and its message, from errno.
#include "platform/errors/system_error.h"

#include <cerrno>
#include <cstring>

#include "platform/codepages/code_page_conversion.h"

namespace qor::platform {

namespace {

// strerror_r comes in two forms: the XSI one fills the buffer and returns 0,
// the GNU one returns the text (which may or may not be the buffer).
[[maybe_unused]] const char* PickMessage(int result, const char* buffer) {
    return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* PickMessage(const char* result, const char*) { return result; }

}  // namespace

int32_t LastErrorCode() { return errno; }

void SetLastErrorCode(int32_t code) { errno = code; }

int32_t ErrorCodeFor(SystemErrorReason reason) {
    switch (reason) {
    case SYSTEM_ERROR_FILE_TOO_LARGE:
        return EFBIG;
    case SYSTEM_ERROR_END_OF_FILE:
        return ENODATA;
    case SYSTEM_ERROR_INVALID_PARAMETER:
        return EINVAL;
    case SYSTEM_ERROR_NOT_A_FILE:
        return EISDIR;
    }
    return EINVAL;
}

void SetLastErrorReason(SystemErrorReason reason) { errno = ErrorCodeFor(reason); }

WideString ErrorMessageText(int32_t code) {
    char buffer[256] = {0};
    const char* text = PickMessage(strerror_r(code, buffer, sizeof buffer), buffer);
    if (text == nullptr || *text == 0) return WideString();
    // The message must fit the room with its terminating zero, or there is
    // none, as with a message buffer of fixed size. Texts come in the C
    // locale's ASCII, or in UTF-8 when the host chose such a locale.
    WideChar room[SYSTEM_MESSAGE_ROOM];
    int units = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(std::strlen(text)), room,
                                    SYSTEM_MESSAGE_ROOM - 1);
    WideString message(room, room + units);
    size_t lineEnd = message.find_first_of(QOR_TEXT("\r\n"));
    if (lineEnd != WideString::npos) message.resize(lineEnd);
    return message;
}

}  // namespace qor::platform
