// Replacing a file on POSIX: a new file created exclusively in the target's
// folder, fsync'd, then rename(2)d over the target, which the system does in
// one step: a reader sees the old file or the new one, never a part.
#if !defined(_WIN32)

#include "platform/files/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>

#include "platform/codepages/code_page_conversion.h"
#include "platform/files/native_path_posix.h"
#include "platform/errors/system_error.h"

namespace qor::platform {

namespace {

// Links are followed at most this often, as the system does (ELOOP).
constexpr int LINK_HOPS = 40;

// How much of the target's name the new file's name repeats, so that it
// stays within the system's 255 bytes per name.
constexpr size_t NAME_BYTES_KEPT = 200;

// Attempts at a name nobody else has taken.
constexpr int NAME_ATTEMPTS = 100;

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows the links that path's last name goes through, to the file that
// a write through path would reach. False (errno set) on a loop or a
// failing look-up other than a missing file; exists tells whether the file
// reached is there.
bool FollowLinks(std::string& path, struct stat& info, bool& exists) {
    for (int hops = 0;; ++hops) {
        if (::lstat(path.c_str(), &info) != 0) {
            exists = false;
            return errno == ENOENT;
        }
        exists = true;
        if (!S_ISLNK(info.st_mode)) return true;
        if (hops == LINK_HOPS) {
            errno = ELOOP;
            return false;
        }
        std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : PATH_MAX) + 1, '\0');
        ssize_t length = ::readlink(path.c_str(), &target[0], target.size());
        if (length < 0) return false;
        if (static_cast<size_t>(length) == target.size()) {
            // The link grew since lstat; look again.
            continue;
        }
        target.resize(static_cast<size_t>(length));
        path = !target.empty() && target[0] == '/' ? target : FolderOf(path) + target;
    }
}

// Six letters or digits that differ between calls, threads and processes.
// Names need not be secret: the new file is created exclusively, so a name
// someone else holds (or a link planted there) is never used.
std::string NameSuffix(int attempt) {
    static std::atomic<uint64_t> calls{0};
    uint64_t x = calls.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B97F4A7C15ULL;
    x ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    x ^= (static_cast<uint64_t>(::getpid()) << 40) ^ static_cast<uint64_t>(attempt);
    // splitmix64's finaliser spreads every input bit over the output.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    x ^= x >> 31;
    static const char symbols[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix(6, 'x');
    for (char& c : suffix) {
        c = symbols[x % 62];
        x /= 62;
    }
    return suffix;
}

// An existing target must be one the caller could open for writing, as the
// write in place did: renaming needs only the folder's permission, and must
// not let a save replace a file it may not write.
bool CanWriteExisting(const std::string& path) {
    int fd = OpenRetrying(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// The folder's entry for the renamed file reaches the disk with the folder;
// where that cannot be done the rename has still happened.
void SyncFolder(const std::string& path) {
    std::string folder = FolderOf(path);
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

CFileReplacement::~CFileReplacement() { Discard(); }

bool CFileReplacement::IsOpen() const { return handle >= 0; }

ReplacementStart CFileReplacement::Begin(const WideChar* path) {
    Discard();
    std::string target;
    if (!ToNativePath(path, &target)) {
        SetLastErrorReason(SYSTEM_ERROR_INVALID_PARAMETER);
        return REPLACEMENT_FAILED;
    }
    if (target.empty() || target.find('\0') != std::string::npos) {
        errno = ENOENT;
        return REPLACEMENT_FAILED;
    }
    struct stat info;
    bool exists = false;
    if (!FollowLinks(target, info, exists)) return REPLACEMENT_FAILED;
    const std::string folder = FolderOf(target);
    const std::string name = target.substr(folder.size());
    if (name.empty() || (exists && S_ISDIR(info.st_mode))) {
        SetLastErrorReason(SYSTEM_ERROR_NOT_A_FILE);
        return REPLACEMENT_FAILED;
    }
    if (exists && !S_ISREG(info.st_mode)) return REPLACEMENT_DIRECT;
    if (exists && !CanWriteExisting(target)) return REPLACEMENT_FAILED;

    // A new target gets what the system gives a created file (0666 less the
    // umask, or a default ACL); an existing one's bits are set below, and
    // until then the new file is the owner's alone.
    const mode_t createMode = exists ? 0600 : 0666;
    const std::string stem = folder + "." + name.substr(0, NAME_BYTES_KEPT) + ".qortmp-";
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        std::string candidate = stem + NameSuffix(attempt);
        int fd = OpenRetrying(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                              createMode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return REPLACEMENT_FAILED;
        handle = fd;
        newPath = candidate;
        targetPath = target;
        break;
    }
    if (handle < 0) return REPLACEMENT_FAILED;  // errno is EEXIST
    if (exists) {
        // The owner first: changing it may clear set-id bits that the mode
        // then restores. Only a privileged caller can give a file away (or a
        // member of its group give it that group); otherwise the saved file
        // is the caller's, where a file rewritten in place kept its owner,
        // and only its permission bits are kept.
        const int fd = static_cast<int>(handle);
        if ((info.st_uid != ::geteuid() || info.st_gid != ::getegid()) &&
            ::fchown(fd, info.st_uid, info.st_gid) != 0) {
            (void)!::fchown(fd, static_cast<uid_t>(-1), info.st_gid);
        }
        if (::fchmod(fd, info.st_mode & 07777) != 0) {
            Discard();
            return REPLACEMENT_FAILED;
        }
    }
    return REPLACEMENT_OPEN;
}

intptr_t CFileReplacement::DuplicateWriteHandle() const {
    if (handle < 0) {
        errno = EBADF;
        return -1;
    }
    return ::fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 0);
}

bool CFileReplacement::Commit() {
    if (handle < 0) {
        errno = EBADF;
        return false;
    }
    int fd = static_cast<int>(handle);
    handle = -1;
    // A file system that cannot sync (EINVAL) has nothing to wait for.
    bool done = ::fsync(fd) == 0 || errno == EINVAL;
    int code = errno;
    // A close interrupted by a signal has still released the descriptor.
    if (::close(fd) != 0 && errno != EINTR && done) {
        done = false;
        code = errno;
    }
    if (done && ::rename(newPath.c_str(), targetPath.c_str()) != 0) {
        done = false;
        code = errno;
    }
    if (!done) {
        Discard();
        errno = code;
        return false;
    }
    newPath.clear();
    SyncFolder(targetPath);
    return true;
}

void CFileReplacement::Discard() {
    int code = errno;
    if (handle >= 0) ::close(static_cast<int>(handle));
    handle = -1;
    if (!newPath.empty()) ::unlink(newPath.c_str());
    newPath.clear();
    errno = code;
}

}  // namespace qor::platform

#endif
