// SPDX-License-Identifier: MIT
// Replacing a file on Windows: a new file created in the target's folder,
// given the target's attributes, flushed, then renamed over the target by
// MoveFileExW, which the file system does in one step. (ReplaceFileW would
// keep more of the target, but when it fails half way without a backup file
// the target may be gone.)
#ifdef _WIN32

// The library's headers come ahead of <windows.h> (see
// code_page_conversion_win32.cpp).
#include "platform/files/safe_file.h"

#include <atomic>
#include <chrono>
#include <vector>

#include "platform/errors/system_error.h"

#include "platform/windows/windows_api.h"

namespace qor::platform {

namespace {

constexpr size_t NAME_UNITS_KEPT = 200;
constexpr int NAME_ATTEMPTS = 100;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

std::wstring FolderOf(const std::wstring& path) {
    size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// The path of the file an open handle names, links followed; empty when
// the system cannot say.
std::wstring FinalPath(HANDLE file) {
    std::vector<wchar_t> room(MAX_PATH);
    for (;;) {
        DWORD units = ::GetFinalPathNameByHandleW(file, room.data(), static_cast<DWORD>(room.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (units == 0) return std::wstring();
        if (units < room.size()) return std::wstring(room.data(), units);
        room.resize(units + 1);
    }
}

// What an existing target is, and the path of the file it leads to.
enum TargetKind { TARGET_ABSENT, TARGET_FILE, TARGET_DEVICE, TARGET_FAILED };

TargetKind LookAtTarget(const std::wstring& path, std::wstring& finalPath, DWORD& attributes) {
    // No access asked for: the look opens also what others hold open.
    HANDLE file = ::CreateFileW(path.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DWORD code = ::GetLastError();
        // A missing folder is reported by the create that follows.
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? TARGET_ABSENT
                                                                             : TARGET_FAILED;
    }
    TargetKind kind = TARGET_FILE;
    BY_HANDLE_FILE_INFORMATION information;
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        kind = TARGET_DEVICE;
    } else if (!::GetFileInformationByHandle(file, &information)) {
        kind = TARGET_FAILED;
    } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        SetLastErrorReason(SYSTEM_ERROR_NOT_A_FILE);
        kind = TARGET_FAILED;
    } else {
        attributes = information.dwFileAttributes;
        finalPath = FinalPath(file);
        if (finalPath.empty()) finalPath = path;
    }
    ::CloseHandle(file);
    return kind;
}

// An existing target must be one the caller could open for writing, as the
// write in place did: a read-only file, or one another process holds
// without sharing it for writing, is not replaced.
bool CanWriteExisting(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

// Six letters or digits that differ between calls, threads and processes;
// the new file is created only where no file exists yet.
std::wstring NameSuffix(int attempt) {
    static std::atomic<uint64_t> calls{0};
    uint64_t x = calls.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ULL;
    x ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    x ^= (static_cast<uint64_t>(::GetCurrentProcessId()) << 40) ^ static_cast<uint64_t>(attempt);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    x ^= x >> 31;
    static const wchar_t symbols[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::wstring suffix(6, L'x');
    for (wchar_t& c : suffix) {
        c = symbols[x % 62];
        x /= 62;
    }
    return suffix;
}

}  // namespace

CFileReplacement::~CFileReplacement() { Discard(); }

bool CFileReplacement::IsOpen() const { return AsHandle(handle) != INVALID_HANDLE_VALUE; }

ReplacementStart CFileReplacement::Begin(const WideChar* path) {
    Discard();
    const std::wstring given(path);
    if (given.empty()) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);
        return REPLACEMENT_FAILED;
    }
    std::wstring target = given;
    DWORD attributes = 0;
    switch (LookAtTarget(given, target, attributes)) {
    case TARGET_FAILED:
        return REPLACEMENT_FAILED;
    case TARGET_DEVICE: {
        // A device or a pipe (NUL, CON, \\.\pipe\NAME) is written as it
        // stands; nothing replaces it.
        HANDLE file = ::CreateFileW(given.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return REPLACEMENT_FAILED;
        handle = reinterpret_cast<intptr_t>(file);
        direct = true;
        return REPLACEMENT_DIRECT;
    }
    case TARGET_FILE:
        if (!CanWriteExisting(target)) return REPLACEMENT_FAILED;
        break;
    case TARGET_ABSENT:
        break;
    }
    const std::wstring folder = FolderOf(target);
    const std::wstring name = target.substr(folder.size());
    if (name.empty()) {
        SetLastErrorReason(SYSTEM_ERROR_NOT_A_FILE);
        return REPLACEMENT_FAILED;
    }
    const std::wstring stem = folder + L"." + name.substr(0, NAME_UNITS_KEPT) + L".qortmp-";
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        std::wstring candidate = stem + NameSuffix(attempt);
        // Shared for everything, so that the writer's duplicate handle and
        // the rename meet no sharing conflict.
        HANDLE file = ::CreateFileW(candidate.c_str(), GENERIC_WRITE, SHARE_ALL, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            DWORD code = ::GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
            return REPLACEMENT_FAILED;
        }
        handle = reinterpret_cast<intptr_t>(file);
        newPath = candidate;
        targetPath = target;
        // The attributes a rename would not carry over (hidden, system,
        // archive, not indexed); the times stay the new file's (zero: not
        // changed).
        FILE_BASIC_INFO basic = {};
        basic.FileAttributes = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                             FILE_ATTRIBUTE_ARCHIVE |
                                             FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (basic.FileAttributes != 0 &&
            !::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) {
            Discard();
            return REPLACEMENT_FAILED;
        }
        return REPLACEMENT_OPEN;
    }
    return REPLACEMENT_FAILED;
}

intptr_t CFileReplacement::DuplicateWriteHandle() const {
    if (!IsOpen()) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    HANDLE process = ::GetCurrentProcess();
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!::DuplicateHandle(process, AsHandle(handle), process, &copy, 0, FALSE,
                           DUPLICATE_SAME_ACCESS)) {
        return -1;
    }
    return reinterpret_cast<intptr_t>(copy);
}

bool CFileReplacement::Commit() {
    if (!IsOpen()) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    HANDLE file = AsHandle(handle);
    handle = -1;
    if (direct) {
        direct = false;
        return ::CloseHandle(file) != FALSE;
    }
    bool done = ::FlushFileBuffers(file) != FALSE;
    DWORD code = ::GetLastError();
    if (!::CloseHandle(file) && done) {
        done = false;
        code = ::GetLastError();
    }
    if (done && !::MoveFileExW(newPath.c_str(), targetPath.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        done = false;
        code = ::GetLastError();
    }
    if (!done) {
        Discard();
        ::SetLastError(code);
        return false;
    }
    newPath.clear();
    return true;
}

void CFileReplacement::Discard() {
    DWORD code = ::GetLastError();
    if (IsOpen()) ::CloseHandle(AsHandle(handle));
    handle = -1;
    direct = false;
    if (!newPath.empty()) ::DeleteFileW(newPath.c_str());
    newPath.clear();
    ::SetLastError(code);
}

}  // namespace qor::platform

#endif  // _WIN32
