// SPDX-License-Identifier: MIT
// Buffered file streams on Windows: the runtime's FILE opened by UTF-16 path
// with _wfsopen, shared for reading and writing (_SH_DENYNO). Failures leave
// the system's last error, which is what the file records report.
#ifdef _WIN32

// The library's headers come ahead of <windows.h> (see
// code_page_conversion_win32.cpp).
#include "platform/files/file_stream.h"

#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files/stream_fault.h"
#include "platform/errors/system_error.h"

#include "platform/windows/windows_api.h"

namespace qor::platform {

bool FaultHits(StreamStep step) {
    int32_t code = 0;
    if (!TakeStreamFault(step, code)) return false;
    ::SetLastError(static_cast<DWORD>(code));
    return true;
}

namespace {

// Most runtime failures come from a system call and leave its last error;
// those the runtime finds by itself (a bad mode, too many open streams) set
// only errno, and get the nearest system code instead of a stale one.
void KeepSystemError() {
    if (::GetLastError() != ERROR_SUCCESS) return;
    DWORD code = ERROR_INVALID_PARAMETER;
    switch (errno) {
    case ENOENT:
        code = ERROR_FILE_NOT_FOUND;
        break;
    case EACCES:
        code = ERROR_ACCESS_DENIED;
        break;
    case EMFILE:
        code = ERROR_TOO_MANY_OPEN_FILES;
        break;
    case ENOSPC:
        code = ERROR_DISK_FULL;
        break;
    case ENOMEM:
        code = ERROR_NOT_ENOUGH_MEMORY;
        break;
    default:
        break;
    }
    ::SetLastError(code);
}

}  // namespace

bool CFileStream::OpenReplacement(const WideChar* path) {
    Close();
    if (FaultHits(STREAM_STEP_OPEN)) return false;
    if (replacement.Begin(path) == REPLACEMENT_FAILED) return false;
    // The runtime takes the duplicate handle over: closing the stream
    // closes it.
    HANDLE copy = reinterpret_cast<HANDLE>(replacement.DuplicateWriteHandle());
    int fd = copy == INVALID_HANDLE_VALUE
                 ? -1
                 : ::_open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_WRONLY | _O_BINARY);
    std::FILE* file = fd < 0 ? nullptr : ::_fdopen(fd, "wb");
    if (file == nullptr) {
        KeepSystemError();
        DWORD code = ::GetLastError();
        if (fd >= 0) {
            ::_close(fd);
        } else if (copy != INVALID_HANDLE_VALUE) {
            ::CloseHandle(copy);
        }
        replacement.Discard();
        ::SetLastError(code);
        return false;
    }
    runtimeFile = file;
    return true;
}

bool CFileStream::OpenFile(const WideChar* path, const char* mode) {
    wchar_t wideMode[4] = {0};
    size_t modeLength = std::strlen(mode);
    if (modeLength == 0 || modeLength >= sizeof wideMode / sizeof wideMode[0]) {
        SetLastErrorReason(SYSTEM_ERROR_INVALID_PARAMETER);
        return false;
    }
    for (size_t i = 0; i < modeLength; ++i) wideMode[i] = static_cast<unsigned char>(mode[i]);

    ::SetLastError(ERROR_SUCCESS);
    errno = 0;
    std::FILE* file = ::_wfsopen(path, wideMode, _SH_DENYNO);
    if (file == nullptr) {
        KeepSystemError();
        return false;
    }
    // A directory does not open as a stream here, but a device (CON, NUL, a
    // pipe) does; it is read to its end (OpenForReading), never written.
    HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
    const DWORD type = handle == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : ::GetFileType(handle);
    const bool readable =
        std::strcmp(mode, "rb") == 0 && (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR);
    if (type != FILE_TYPE_DISK && !readable) {
        std::fclose(file);
        SetLastErrorReason(SYSTEM_ERROR_NOT_A_FILE);
        return false;
    }
    runtimeFile = file;
    return true;
}

bool CFileStream::HasKnownSize() {
    if (runtimeFile == nullptr) return false;
    HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(runtimeFile)));
    return handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK &&
           ::_filelengthi64(::_fileno(runtimeFile)) > 0;
}

size_t CFileStream::Read(void* buffer, size_t bytes) {
    if (!IsOpen() || FaultHits(STREAM_STEP_READ)) return 0;
    if (fromInput) return ReadInput(buffer, bytes);
    ::SetLastError(ERROR_SUCCESS);
    size_t done = std::fread(buffer, 1, bytes, runtimeFile);
    if (done < bytes) {
        if (std::ferror(runtimeFile)) {
            KeepSystemError();
        } else {
            SetLastErrorReason(SYSTEM_ERROR_END_OF_FILE);
        }
    }
    return done;
}

size_t CFileStream::Write(const void* buffer, size_t bytes) {
    if (runtimeFile == nullptr || FaultHits(STREAM_STEP_WRITE)) return 0;
    ::SetLastError(ERROR_SUCCESS);
    size_t done = std::fwrite(buffer, 1, bytes, runtimeFile);
    if (done < bytes) KeepSystemError();
    return done;
}

bool CFileStream::Seek(int64_t offset, StreamOrigin origin) {
    if (!IsOpen() || FaultHits(STREAM_STEP_SEEK)) return false;
    if (fromInput) return SeekInput(offset, origin);
    ::SetLastError(ERROR_SUCCESS);
    if (::_fseeki64(runtimeFile, offset, origin == STREAM_FROM_END ? SEEK_END : SEEK_SET) != 0) {
        KeepSystemError();
        return false;
    }
    return true;
}

int64_t CFileStream::Tell() {
    if (!IsOpen() || FaultHits(STREAM_STEP_TELL)) return -1;
    if (fromInput) return static_cast<int64_t>(inputAt);
    ::SetLastError(ERROR_SUCCESS);
    int64_t position = ::_ftelli64(runtimeFile);
    if (position < 0) KeepSystemError();
    return position;
}

bool CFileStream::CloseFile() {
    if (runtimeFile == nullptr) return true;
    std::FILE* file = runtimeFile;
    runtimeFile = nullptr;
    ::SetLastError(ERROR_SUCCESS);
    bool closed = std::fclose(file) == 0;
    if (!closed) KeepSystemError();
    if (FaultHits(STREAM_STEP_CLOSE)) return false;
    return closed;
}

}  // namespace qor::platform

#endif  // _WIN32
