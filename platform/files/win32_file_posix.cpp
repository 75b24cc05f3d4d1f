// SPDX-License-Identifier: MIT
// The POSIX side of the file holder: descriptors stand for handles, and the
// path is passed to the system as UTF-8 bytes. POSIX has no share modes, so
// the sharing that the Windows calls ask for has nothing to map to.
#if !defined(_WIN32)

#include "platform/files/win32_file.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/codepages/code_page_conversion.h"
#include "platform/files/native_path_posix.h"

namespace qor::platform {

namespace {

}  // namespace

CWin32File::~CWin32File() {
    Close();
}

bool CWin32File::OpenExistingForReading(const WideChar* path) {
    Close();
    std::string bytes;
    if (!ToNativePath(path, &bytes)) return false;
    // O_NONBLOCK keeps the open of a pipe from waiting for its other end (a
    // pipe with no writer then reads as empty); a directory is refused right
    // after, as the Windows call refuses it.
    int fd = OpenRetrying(bytes.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info;
    const bool statted = ::fstat(fd, &info) == 0;
    if (!statted || S_ISDIR(info.st_mode)) {
        const int code = statted ? EISDIR : errno;
        ::close(fd);
        errno = code;
        return false;
    }
    int status = ::fcntl(fd, F_GETFL);
    if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    handle = fd;
    return true;
}

bool CWin32File::IsOpen() const {
    return handle >= 0;
}

bool CWin32File::QuerySize(uint64_t* size) const {
    if (!IsOpen() || size == nullptr) return false;
    struct stat info;
    if (::fstat(static_cast<int>(handle), &info) != 0 || info.st_size < 0) return false;
    *size = S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
    return true;
}

bool CWin32File::Read(void* buffer, uint32_t count, uint32_t* bytesRead) {
    if (bytesRead != nullptr) *bytesRead = 0;
    if (!IsOpen() || (buffer == nullptr && count > 0)) return false;
    // read() may return less than asked for before the end (signals, or the
    // system's cap per call); ReadFile on a file does not, so go on until
    // the count or the end.
    uint32_t done = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (done < count) {
        ssize_t got = ::read(static_cast<int>(handle), bytes + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        done += static_cast<uint32_t>(got);
        if (bytesRead != nullptr) *bytesRead = done;
    }
    return true;
}

bool CWin32File::Write(const void* buffer, uint32_t count, uint32_t* bytesWritten) {
    if (bytesWritten != nullptr) *bytesWritten = 0;
    if (!IsOpen() || (buffer == nullptr && count > 0)) return false;
    uint32_t done = 0;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    while (done < count) {
        ssize_t put = ::write(static_cast<int>(handle), bytes + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<uint32_t>(put);
        if (bytesWritten != nullptr) *bytesWritten = done;
    }
    return true;
}

bool CWin32File::CloseHandleOnly() {
    if (!IsOpen()) return true;
    int fd = static_cast<int>(handle);
    handle = -1;
    // A close interrupted by a signal has still released the descriptor on
    // Linux; retrying could close a descriptor another thread just opened.
    return ::close(fd) == 0 || errno == EINTR;
}

}  // namespace qor::platform

#endif
