// Buffered file streams over the C runtime's FILE, with UTF-16 paths turned
// into the UTF-8 path bytes of the system.
#include "platform/file_stream.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/code_page_conversion.h"
#include "platform/system_error.h"

namespace qor::platform {

namespace {

struct StreamFault {
    StreamStep step = STREAM_STEP_NONE;
    int32_t count = 0;
    int32_t errorCode = 0;
};

thread_local StreamFault armedFault;

// True when the armed fault hits this call of step; it then sets the error.
bool FaultHits(StreamStep step) {
    if (armedFault.step != step || --armedFault.count > 0) return false;
    errno = armedFault.errorCode;
    armedFault = StreamFault();
    return true;
}

// Lone surrogates become U+FFFD, as the UTF-8 conversion writes them; the
// file name then simply does not match.
bool PathBytes(const WideChar* path, std::string& bytes) {
    int length = 0;
    while (path[length] != 0) {
        if (length == INT32_MAX - 1) return false;
        ++length;
    }
    if (length == 0) return true;
    int needed = WideCharToMultiByte(CP_UTF8, 0, path, length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return false;
    bytes.assign(static_cast<size_t>(needed), '\0');
    return WideCharToMultiByte(CP_UTF8, 0, path, length, &bytes[0], needed, nullptr, nullptr) ==
           needed;
}

}  // namespace

void SetStreamFault(StreamStep step, int32_t count, int32_t errorCode) {
    armedFault = StreamFault{step, count, errorCode};
}

CFileStream::~CFileStream() { Close(); }

bool CFileStream::Open(const WideChar* path, const char* mode) {
    Close();
    if (FaultHits(STREAM_STEP_OPEN)) return false;
    std::string bytes;
    if (!PathBytes(path, bytes)) {
        SetLastErrorReason(SYSTEM_ERROR_INVALID_PARAMETER);
        return false;
    }
    if (bytes.empty() || bytes.find('\0') != std::string::npos) {
        errno = ENOENT;
        return false;
    }
    std::FILE* file = std::fopen(bytes.c_str(), mode);
    if (file == nullptr) return false;
    // The runtime opens a directory for reading here; a file is wanted.
    struct stat info;
    if (fstat(fileno(file), &info) != 0) {
        int code = errno;
        std::fclose(file);
        errno = code;
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        std::fclose(file);
        SetLastErrorReason(SYSTEM_ERROR_NOT_A_FILE);
        return false;
    }
    file_ = file;
    return true;
}

size_t CFileStream::Read(void* buffer, size_t bytes) {
    if (file_ == nullptr || FaultHits(STREAM_STEP_READ)) return 0;
    size_t done = std::fread(buffer, 1, bytes, file_);
    if (done < bytes && !std::ferror(file_)) SetLastErrorReason(SYSTEM_ERROR_END_OF_FILE);
    return done;
}

size_t CFileStream::Write(const void* buffer, size_t bytes) {
    if (file_ == nullptr || FaultHits(STREAM_STEP_WRITE)) return 0;
    return std::fwrite(buffer, 1, bytes, file_);
}

bool CFileStream::Seek(int64_t offset, StreamOrigin origin) {
    if (file_ == nullptr || FaultHits(STREAM_STEP_SEEK)) return false;
    return fseeko(file_, static_cast<off_t>(offset), origin == STREAM_FROM_END ? SEEK_END : SEEK_SET) == 0;
}

int64_t CFileStream::Tell() {
    if (file_ == nullptr || FaultHits(STREAM_STEP_TELL)) return -1;
    return static_cast<int64_t>(ftello(file_));
}

bool CFileStream::Close() {
    if (file_ == nullptr) return true;
    std::FILE* file = file_;
    file_ = nullptr;
    bool closed = std::fclose(file) == 0;
    if (FaultHits(STREAM_STEP_CLOSE)) return false;
    return closed;
}

}  // namespace qor::platform
