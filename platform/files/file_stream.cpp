// SPDX-License-Identifier: MIT
// Buffered file streams over the C runtime's FILE, with UTF-16 paths turned
// into the UTF-8 path bytes of the system.
#include "platform/files/file_stream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/codepages/code_page_conversion.h"
#include "platform/files/native_path_posix.h"
#include "platform/files/stream_fault.h"
#include "platform/errors/system_error.h"

namespace qor::platform {

bool FaultHits(StreamStep step) {
    int32_t code = 0;
    if (!TakeStreamFault(step, code)) return false;
    errno = code;
    return true;
}

namespace {

// The flags of open(2) for a stream mode; -1 for a mode not used here.
int OpenFlags(const char* mode) {
    if (std::strcmp(mode, "rb") == 0) return O_RDONLY;
    if (std::strcmp(mode, "wb") == 0) return O_WRONLY | O_CREAT | O_TRUNC;
    if (std::strcmp(mode, "ab") == 0) return O_WRONLY | O_CREAT | O_APPEND;
    return -1;
}

// Blocks smaller than this take few page faults in any case.
constexpr size_t PREPARED_BLOCK_MIN_BYTES = size_t(64) << 10;
// Pages looked at in one step.
constexpr size_t PREPARED_STEP_PAGES = 64;

std::atomic<bool> populateRefused{false};

// The pages that a read of a large block fills are made present in one call
// before it, where they are not yet: the copy into fresh pages then takes no
// fault for each one. Present pages are left alone, as making them present
// again costs nearly what a fault does. A page shared with what lies around
// the block is left as it is too. Only a hint: a system that does not know
// it fills the pages the usual way.
void PrepareToFill(void* buffer, size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
    if (bytes < PREPARED_BLOCK_MIN_BYTES || populateRefused.load(std::memory_order_relaxed)) return;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(buffer);
    const uintptr_t end = (start + bytes) & ~(page - 1);
    const int saved = errno;
    for (uintptr_t from = (start + page - 1) & ~(page - 1); from < end;) {
        const size_t pages = std::min<size_t>((end - from) / page, PREPARED_STEP_PAGES);
        void* const at = reinterpret_cast<void*>(from);
        from += pages * page;
        unsigned char present[PREPARED_STEP_PAGES];
        if (mincore(at, pages * page, present) != 0) break;
        size_t missing = 0;
        for (size_t i = 0; i < pages; ++i) missing += (present[i] & 1) == 0 ? 1 : 0;
        if (2 * missing < pages) continue;
        if (madvise(at, pages * page, MADV_POPULATE_WRITE) != 0) {
            if (errno == EINVAL) populateRefused.store(true, std::memory_order_relaxed);
            break;
        }
    }
    errno = saved;
#else
    (void)buffer;
    (void)bytes;
#endif
}

}  // namespace

bool CFileStream::OpenFile(const WideChar* path, const char* mode) {
    std::string bytes;
    int flags = OpenFlags(mode);
    if (flags < 0 || !ToNativePath(path, &bytes)) {
        SetLastErrorReason(SYSTEM_ERROR_INVALID_PARAMETER);
        return false;
    }
    if (bytes.empty() || bytes.find('\0') != std::string::npos) {
        errno = ENOENT;
        return false;
    }
    // O_NONBLOCK keeps the open of a pipe from waiting for its other end
    // (a pipe without a reader then refuses a writer at once); the stream
    // itself blocks as usual.
    int fd = OpenRetrying(bytes.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // A directory opens for reading here; a file is wanted.
    struct stat info;
    int failure = 0;
    if (fstat(fd, &info) != 0) {
        failure = errno;
    } else if (S_ISDIR(info.st_mode)) {
        failure = ErrorCodeFor(SYSTEM_ERROR_NOT_A_FILE);
    }
    int status = failure == 0 ? fcntl(fd, F_GETFL) : -1;
    if (status != -1) fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    std::FILE* file = failure == 0 ? fdopen(fd, mode) : nullptr;
    if (file == nullptr) {
        if (failure == 0) failure = errno;
        ::close(fd);
        errno = failure;
        return false;
    }
    runtimeFile = file;
    return true;
}

bool CFileStream::HasKnownSize() {
    struct stat info;
    return runtimeFile != nullptr && fstat(fileno(runtimeFile), &info) == 0 && S_ISREG(info.st_mode) &&
           info.st_size > 0;
}

bool CFileStream::OpenReplacement(const WideChar* path) {
    Close();
    if (FaultHits(STREAM_STEP_OPEN)) return false;
    if (replacement.Begin(path) == REPLACEMENT_FAILED) return false;
    int fd = static_cast<int>(replacement.DuplicateWriteHandle());
    std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (file == nullptr) {
        int code = errno;
        if (fd >= 0) ::close(fd);
        replacement.Discard();
        errno = code;
        return false;
    }
    runtimeFile = file;
    return true;
}

size_t CFileStream::Read(void* buffer, size_t bytes) {
    if (!IsOpen() || FaultHits(STREAM_STEP_READ)) return 0;
    PrepareToFill(buffer, bytes);
    if (fromInput) return ReadInput(buffer, bytes);
    size_t done = std::fread(buffer, 1, bytes, runtimeFile);
    if (done < bytes && !std::ferror(runtimeFile)) SetLastErrorReason(SYSTEM_ERROR_END_OF_FILE);
    return done;
}

size_t CFileStream::Write(const void* buffer, size_t bytes) {
    if (runtimeFile == nullptr || FaultHits(STREAM_STEP_WRITE)) return 0;
    return std::fwrite(buffer, 1, bytes, runtimeFile);
}

bool CFileStream::Seek(int64_t offset, StreamOrigin origin) {
    if (!IsOpen() || FaultHits(STREAM_STEP_SEEK)) return false;
    if (fromInput) return SeekInput(offset, origin);
    return fseeko(runtimeFile, static_cast<off_t>(offset), origin == STREAM_FROM_END ? SEEK_END : SEEK_SET) == 0;
}

int64_t CFileStream::Tell() {
    if (!IsOpen() || FaultHits(STREAM_STEP_TELL)) return -1;
    if (fromInput) return static_cast<int64_t>(inputAt);
    return static_cast<int64_t>(ftello(runtimeFile));
}

bool CFileStream::CloseFile() {
    if (runtimeFile == nullptr) return true;
    std::FILE* file = runtimeFile;
    runtimeFile = nullptr;
    bool closed = std::fclose(file) == 0;
    if (FaultHits(STREAM_STEP_CLOSE)) return false;
    return closed;
}

}  // namespace qor::platform
