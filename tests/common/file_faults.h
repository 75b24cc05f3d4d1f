// SPDX-License-Identifier: MIT
// Ways to make real file steps fail: file access without the privilege to
// override permissions (the tests may run as root), a cap on the size of
// written files (a disk that fills up during a write), and a look for the
// new files that safe saves must not leave behind. POSIX only; on Windows
// the classes report that they cannot do their part.
#pragma once

#include <filesystem>
#include <string>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/fsuid.h>
#endif

// While it lives, file access on the calling thread is checked against the
// permission bits as for the user "nobody", if the process could override
// them. Linux changes the file-system user of one thread (setfsuid), which
// drops the capabilities that override permissions and gives them back
// with the old user.
class CUnprivilegedFiles {
public:
    CUnprivilegedFiles() {
#if !defined(_WIN32)
        if (::geteuid() != 0) {
            active = true;
            return;
        }
#endif
#if defined(__linux__)
        constexpr unsigned NOBODY = 65534;
        ::setfsgid(NOBODY);
        ::setfsuid(NOBODY);
        // Both calls return the previous value; -1 changes nothing.
        changed = ::setfsuid(static_cast<uid_t>(-1)) == static_cast<int>(NOBODY);
        active = changed;
#endif
    }
    ~CUnprivilegedFiles() {
#if defined(__linux__)
        if (changed) {
            ::setfsuid(0);
            ::setfsgid(0);
        }
#endif
    }
    CUnprivilegedFiles(const CUnprivilegedFiles&) = delete;
    CUnprivilegedFiles& operator=(const CUnprivilegedFiles&) = delete;

    // False when permissions cannot be made to apply here.
    bool IsActive() const { return active; }

private:
    bool active = false;
    bool changed = false;
};

// While it lives, no file of this process may grow beyond `bytes`: a write
// past it writes what fits and then fails with EFBIG, as on a full disk.
// The signal the system sends for it is ignored meanwhile.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(unsigned long long bytes) {
#if !defined(_WIN32)
        if (::getrlimit(RLIMIT_FSIZE, &oldLimit) != 0) return;
        struct rlimit limit = oldLimit;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        active = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        if (!active) ::signal(SIGXFSZ, oldHandler);
#else
        (void)bytes;
#endif
    }
    ~CFileSizeLimit() {
#if !defined(_WIN32)
        if (active) {
            ::setrlimit(RLIMIT_FSIZE, &oldLimit);
            ::signal(SIGXFSZ, oldHandler);
        }
#endif
    }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;

    bool IsActive() const { return active; }

private:
    bool active = false;
#if !defined(_WIN32)
    struct rlimit oldLimit = {};
    void (*oldHandler)(int) = SIG_DFL;
#endif
};

// The names in dir that are not in `expected`, e.g. a new file a save left.
inline std::string UnexpectedFiles(const std::filesystem::path& dir,
                                   std::initializer_list<std::string> expected) {
    std::string found;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        bool known = false;
        for (const std::string& e : expected) known = known || name == e;
        if (!known) found += (found.empty() ? "" : " ") + name;
    }
    return found;
}
