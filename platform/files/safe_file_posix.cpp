// SPDX-License-Identifier: MIT
// Replacing a file on POSIX: a new file in the target's folder, fsync'd,
// then rename(2)d over the target, which the system does in one step: a
// reader sees the old file or the new one, never a part. On Linux the new
// file is made without a name (O_TMPFILE) and named only once it is
// complete, so a process killed while writing leaves nothing behind; where
// the file system cannot do that, it is made under a temporary name.
#if !defined(_WIN32)

#include "platform/files/safe_file.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/vfs.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>

#include "platform/codepages/code_page_conversion.h"
#include "platform/files/native_path_posix.h"
#include "platform/errors/system_error.h"
#include "platform/files/stream_fault.h"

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

// What a link stands for when the system resolves it to an open file of a
// process itself (the entries of /proc/PID/fd, where /dev/stdout, /dev/fd/N
// and /proc/self/fd/N lead): its text is a name for people ("pipe:[…]", a
// path in another mount, "… (deleted)"), not a path a new file could take.
enum DescriptorLink { NOT_DESCRIPTOR, OWN_DESCRIPTOR, OTHER_DESCRIPTOR };

bool AllDigits(const std::string& text) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

DescriptorLink LookAtLink(const std::string& path, int& number) {
#if defined(__linux__)
    constexpr long PROC_FILE_SYSTEM = 0x9fa0;  // PROC_SUPER_MAGIC
    const std::string folder = FolderOf(path);
    const std::string name = path.substr(folder.size());
    struct statfs system;
    if (!AllDigits(name) || ::statfs(folder.empty() ? "." : folder.c_str(), &system) != 0 ||
        static_cast<long>(system.f_type) != PROC_FILE_SYSTEM) {
        return NOT_DESCRIPTOR;
    }
    // The folder's real path tells whose descriptors these are:
    // /proc/PID/fd, or /proc/PID/task/TID/fd.
    char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (real == nullptr) return NOT_DESCRIPTOR;
    std::string owner(real);
    ::free(real);
    const std::string fd = "/fd";
    if (owner.size() <= fd.size() || owner.compare(owner.size() - fd.size(), fd.size(), fd) != 0) {
        return NOT_DESCRIPTOR;
    }
    owner.resize(owner.size() - fd.size());
    size_t task = owner.rfind("/task/");
    if (task != std::string::npos) owner.resize(task);
    const std::string process = owner.substr(owner.rfind('/') + 1);
    if (!AllDigits(process)) return NOT_DESCRIPTOR;
    number = std::stoi(name);
    return std::stol(process) == static_cast<long>(::getpid()) ? OWN_DESCRIPTOR
                                                              : OTHER_DESCRIPTOR;
#else
    (void)path;
    (void)number;
    return NOT_DESCRIPTOR;
#endif
}

// Follows the links that path's last name goes through, to the file that
// a write through path would reach, or to a link to a process's open file
// (descriptor tells which). False (errno set) on a loop or a failing
// look-up other than a missing file; exists tells whether the file reached
// is there.
bool FollowLinks(std::string& path, struct stat& info, bool& exists, DescriptorLink& descriptor,
                 int& number) {
    descriptor = NOT_DESCRIPTOR;
    for (int hops = 0;; ++hops) {
        if (::lstat(path.c_str(), &info) != 0) {
            exists = false;
            return errno == ENOENT;
        }
        exists = true;
        if (!S_ISLNK(info.st_mode)) return true;
        descriptor = LookAtLink(path, number);
        if (descriptor != NOT_DESCRIPTOR) return true;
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

// The beginning of the new file's name, beside the target.
std::string TemporaryStem(const std::string& target) {
    const std::string folder = FolderOf(target);
    return folder + "." + target.substr(folder.size(), NAME_BYTES_KEPT) + ".qortmp-";
}

// Opens for writing what is written to directly: a process's open file is
// taken as it stands, at its position and with its own mode, as a
// redirection to it would write; another process's (which cannot be
// shared) is appended to; a device or a pipe is opened (a pipe without a
// reader fails at once, ENXIO). -1 (errno set) on failure.
int OpenDirect(const std::string& path, DescriptorLink descriptor, int number) {
    if (descriptor == OWN_DESCRIPTOR) {
        int mode = ::fcntl(number, F_GETFL);
        if (mode == -1) return -1;
        if ((mode & O_ACCMODE) == O_RDONLY) {
            errno = EBADF;
            return -1;
        }
        return ::fcntl(number, F_DUPFD_CLOEXEC, 0);
    }
    const int append = descriptor == OTHER_DESCRIPTOR ? O_APPEND : 0;
    int fd = OpenRetrying(path.c_str(), O_WRONLY | append | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info;
    bool statted = ::fstat(fd, &info) == 0;
    if (!statted || S_ISDIR(info.st_mode)) {
        int code = statted ? ErrorCodeFor(SYSTEM_ERROR_NOT_A_FILE) : errno;
        ::close(fd);
        errno = code;
        return -1;
    }
    int status = ::fcntl(fd, F_GETFL);
    if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    return fd;
}

// A file with no name in folder, or -1 where the system or the file system
// cannot make one (it is then made under a name). It is named at the commit
// through /proc/self/fd, so that must be there too.
int OpenUnnamed(const std::string& folder, mode_t mode) {
#if defined(O_TMPFILE)
    int32_t fault = 0;
    if (TakeStreamFault(STREAM_STEP_UNNAMED, fault)) return -1;
    if (::access("/proc/self/fd", X_OK) != 0) return -1;
    return OpenRetrying(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
#else
    (void)folder;
    (void)mode;
    return -1;
#endif
}

// Gives the unnamed file fd a name beginning with stem; false (errno set)
// when none can be had.
bool NameUnnamed(int fd, const std::string& stem, std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        std::string candidate = stem + NameSuffix(attempt);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            name = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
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
    DescriptorLink descriptor = NOT_DESCRIPTOR;
    int number = -1;
    if (!FollowLinks(target, info, exists, descriptor, number)) return REPLACEMENT_FAILED;
    if (descriptor != NOT_DESCRIPTOR || (exists && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))) {
        int fd = OpenDirect(target, descriptor, number);
        if (fd < 0) return REPLACEMENT_FAILED;
        handle = fd;
        direct = true;
        return REPLACEMENT_DIRECT;
    }
    const std::string folder = FolderOf(target);
    const std::string name = target.substr(folder.size());
    if (name.empty() || (exists && S_ISDIR(info.st_mode))) {
        SetLastErrorReason(SYSTEM_ERROR_NOT_A_FILE);
        return REPLACEMENT_FAILED;
    }
    if (exists && !CanWriteExisting(target)) return REPLACEMENT_FAILED;

    // A new target gets what the system gives a created file (0666 less the
    // umask, or a default ACL); an existing one's bits are set below, and
    // until then the new file is the owner's alone.
    const mode_t createMode = exists ? 0600 : 0666;
    int unnamedFd = OpenUnnamed(folder, createMode);
    if (unnamedFd >= 0) {
        handle = unnamedFd;
        unnamed = true;
        targetPath = target;
    }
    const std::string stem = TemporaryStem(target);
    for (int attempt = 0; handle < 0 && attempt < NAME_ATTEMPTS; ++attempt) {
        std::string candidate = stem + NameSuffix(attempt);
        int fd = OpenRetrying(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                              createMode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return REPLACEMENT_FAILED;
        handle = fd;
        newPath = candidate;
        targetPath = target;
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
    if (direct) {
        // Written in place, as a redirection would: nothing to sync or move.
        direct = false;
        return ::close(fd) == 0 || errno == EINTR;
    }
    // A file system that cannot sync (EINVAL) has nothing to wait for.
    bool done = ::fsync(fd) == 0 || errno == EINVAL;
    int code = errno;
    // The complete file gets its name only now, right before the rename.
    if (done && unnamed && !NameUnnamed(fd, TemporaryStem(targetPath), newPath)) {
        done = false;
        code = errno;
    }
    unnamed = false;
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
    // An unnamed file goes with its last descriptor; what was written
    // directly stays written.
    if (handle >= 0) ::close(static_cast<int>(handle));
    handle = -1;
    direct = false;
    unnamed = false;
    if (!newPath.empty()) ::unlink(newPath.c_str());
    newPath.clear();
    errno = code;
}

}  // namespace qor::platform

#endif
