// SPDX-License-Identifier: MIT
// Whole-file reads and writes on Windows: the system's own file handles.
#ifdef _WIN32

// The library's headers come ahead of <windows.h> (see
// code_page_conversion_win32.cpp).
#include "platform/files/win32_file.h"

#include "platform/windows/windows_api.h"

namespace qor::platform {

static_assert(sizeof(intptr_t) == sizeof(HANDLE), "the handle field holds a HANDLE");

namespace {

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

CWin32File::~CWin32File() { Close(); }

bool CWin32File::OpenExistingForReading(const WideChar* path) {
    Close();
    HANDLE file = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // A directory does not open without FILE_FLAG_BACKUP_SEMANTICS; a file
    // on disk, a pipe and a character device are read.
    const DWORD type = ::GetFileType(file);
    if (type != FILE_TYPE_DISK && type != FILE_TYPE_PIPE && type != FILE_TYPE_CHAR) {
        ::CloseHandle(file);
        ::SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    handle = reinterpret_cast<intptr_t>(file);
    return true;
}

bool CWin32File::IsOpen() const { return AsHandle(handle) != INVALID_HANDLE_VALUE; }

bool CWin32File::QuerySize(uint64_t* size) const {
    if (!IsOpen()) return false;
    if (::GetFileType(AsHandle(handle)) != FILE_TYPE_DISK) {
        *size = 0;
        return true;
    }
    DWORD high = 0;
    ::SetLastError(NO_ERROR);
    DWORD low = ::GetFileSize(AsHandle(handle), &high);
    // INVALID_FILE_SIZE is also the low half of a valid size; only the
    // last error tells them apart.
    if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) return false;
    *size = (static_cast<uint64_t>(high) << 32) | low;
    return true;
}

bool CWin32File::Read(void* buffer, uint32_t count, uint32_t* bytesRead) {
    *bytesRead = 0;
    if (!IsOpen()) return false;
    // A pipe gives what its writer has written so far, and its end as a
    // broken pipe; a file gives all that is asked for up to its end.
    uint32_t done = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (done < count) {
        DWORD got = 0;
        if (!::ReadFile(AsHandle(handle), bytes + done, count - done, &got, nullptr)) {
            if (::GetLastError() == ERROR_BROKEN_PIPE) break;
            return false;
        }
        if (got == 0) break;
        done += got;
        *bytesRead = done;
    }
    return true;
}

bool CWin32File::Write(const void* buffer, uint32_t count, uint32_t* bytesWritten) {
    *bytesWritten = 0;
    if (!IsOpen()) return false;
    DWORD done = 0;
    BOOL ok = ::WriteFile(AsHandle(handle), buffer, count, &done, nullptr);
    *bytesWritten = done;
    return ok != FALSE && done == count;
}

bool CWin32File::CloseHandleOnly() {
    if (!IsOpen()) return true;
    HANDLE file = AsHandle(handle);
    handle = -1;
    return ::CloseHandle(file) != FALSE;
}

}  // namespace qor::platform

#endif  // _WIN32
