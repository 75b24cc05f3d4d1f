// SPDX-License-Identifier: MIT
// Replacing a file: the new file stays beside the target until it is
// complete, then takes the target's place with its permission bits, through
// links; whatever fails, the target is as it was and no new file is left.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "common/file_faults.h"
#include "common/scratch_files.h"
#include "platform/errors/system_error.h"
#include "platform/files/file_stream.h"
#include "platform/files/safe_file.h"

#if defined(_WIN32)
#include "platform/windows/windows_api.h"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using qor::platform::CFileReplacement;

class SafeFile : public ScratchFolderTest {
protected:
    SafeFile() : ScratchFolderTest("qor-safe-file") {}

    // Writes content through a duplicate of the replacement's handle and
    // closes it, as a writer does before the commit.
    static bool WriteThrough(const CFileReplacement& replacement, const std::string& content) {
        intptr_t handle = replacement.DuplicateWriteHandle();
        if (handle == -1) return false;
#if defined(_WIN32)
        DWORD written = 0;
        HANDLE file = reinterpret_cast<HANDLE>(handle);
        bool wrote = ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written,
                                 nullptr) != FALSE &&
                     written == content.size();
        return ::CloseHandle(file) != FALSE && wrote;
#else
        int fd = static_cast<int>(handle);
        bool wrote = ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
        return ::close(fd) == 0 && wrote;
#endif
    }

    // Replaces the file at path by content through a whole replacement.
    bool Replace(const fs::path& path, const std::string& content) {
        CFileReplacement replacement;
        return replacement.Begin(WidePath(path).c_str()) == qor::platform::REPLACEMENT_OPEN &&
               WriteThrough(replacement, content) && replacement.Commit();
    }
};

TEST_F(SafeFile, TargetChangesOnlyAtTheCommit) {
    const fs::path target = dir / "t.xml";
    // On Linux the new file has no name until the commit; where the file
    // system cannot make such a file (here: the seam says so), and on
    // Windows, it waits beside the target, hidden by its leading dot.
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named new file" : "unnamed new file");
        WriteWholeFile(target, "old");
        if (named) qor::platform::SetStreamFault(qor::platform::STREAM_STEP_UNNAMED, 1, EOPNOTSUPP);
        CFileReplacement replacement;
        ASSERT_EQ(replacement.Begin(WidePath(target).c_str()), qor::platform::REPLACEMENT_OPEN);
        qor::platform::SetStreamFault(qor::platform::STREAM_STEP_NONE, 0, 0);
        ASSERT_TRUE(WriteThrough(replacement, "new content"));
        EXPECT_EQ(ReadWholeFile(target), "old");
        const std::string waiting = UnexpectedFiles(dir, {"t.xml"});
#if defined(__linux__)
        const bool nameExpected = named;
#else
        const bool nameExpected = true;
#endif
        if (nameExpected) {
            EXPECT_EQ(waiting.rfind(".t.xml.qortmp-", 0), 0u) << waiting;
            EXPECT_EQ(waiting.size(), std::string(".t.xml.qortmp-").size() + 6);
        } else {
            EXPECT_EQ(waiting, "");
        }
        ASSERT_TRUE(replacement.Commit());
        EXPECT_EQ(ReadWholeFile(target), "new content");
        EXPECT_EQ(UnexpectedFiles(dir, {"t.xml"}), "");
    }
}

TEST_F(SafeFile, AReplacementNotCommittedLeavesTheTargetAndNoNewFile) {
    const fs::path target = dir / "t.xml";
    WriteWholeFile(target, "old");
    {
        CFileReplacement discarded;
        ASSERT_EQ(discarded.Begin(WidePath(target).c_str()), qor::platform::REPLACEMENT_OPEN);
        ASSERT_TRUE(WriteThrough(discarded, "half"));
        errno = 0;
        discarded.Discard();
        EXPECT_EQ(qor::platform::LastErrorCode(), 0) << "the error of the failing step stays";
        EXPECT_FALSE(discarded.Commit());
    }
    {
        CFileReplacement abandoned;  // ends without a commit
        ASSERT_EQ(abandoned.Begin(WidePath(dir / "new.xml").c_str()), qor::platform::REPLACEMENT_OPEN);
        ASSERT_TRUE(WriteThrough(abandoned, "half"));
    }
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_EQ(UnexpectedFiles(dir, {"t.xml"}), "");
}

TEST_F(SafeFile, AFailedRenameRemovesTheNewFile) {
    // The target turns into a folder holding a file before the commit, so
    // the rename cannot replace it.
    const fs::path target = dir / "t.xml";
    WriteWholeFile(target, "old");
    CFileReplacement replacement;
    ASSERT_EQ(replacement.Begin(WidePath(target).c_str()), qor::platform::REPLACEMENT_OPEN);
    ASSERT_TRUE(WriteThrough(replacement, "new"));
    fs::remove(target);
    fs::create_directory(target);
    WriteWholeFile(target / "inside", "kept");
    EXPECT_FALSE(replacement.Commit());
    EXPECT_NE(qor::platform::LastErrorCode(), 0);
    EXPECT_EQ(ReadWholeFile(target / "inside"), "kept");
    EXPECT_EQ(UnexpectedFiles(dir, {"t.xml"}), "");
}

TEST_F(SafeFile, RefusesWhatNoFileMayReplace) {
    CFileReplacement replacement;
    EXPECT_EQ(replacement.Begin(WidePath(dir).c_str()), qor::platform::REPLACEMENT_FAILED);
    EXPECT_EQ(qor::platform::LastErrorCode(),
              qor::platform::ErrorCodeFor(qor::platform::SYSTEM_ERROR_NOT_A_FILE));
    EXPECT_EQ(replacement.Begin(WidePath(dir / "no-such-dir" / "t.xml").c_str()),
              qor::platform::REPLACEMENT_FAILED);
#if defined(_WIN32)
    EXPECT_EQ(qor::platform::LastErrorCode(), ERROR_PATH_NOT_FOUND);
#else
    EXPECT_EQ(qor::platform::LastErrorCode(), ENOENT);
#endif
    EXPECT_EQ(replacement.Begin(qor::WideString().c_str()), qor::platform::REPLACEMENT_FAILED);
    EXPECT_EQ(UnexpectedFiles(dir, {}), "");
}

TEST_F(SafeFile, KeepsLongNamesWithinTheSystemsLimit) {
    const std::string name(250, 'n');
    WriteWholeFile(dir / name, "old");
    ASSERT_TRUE(Replace(dir / name, "new"));
    EXPECT_EQ(ReadWholeFile(dir / name), "new");
    EXPECT_EQ(UnexpectedFiles(dir, {name}), "");
}

#if !defined(_WIN32)

TEST_F(SafeFile, KeepsThePermissionBitsOfTheTarget) {
    for (mode_t mode : {0600, 0640, 0755, 0444, 02750}) {
        SCOPED_TRACE(mode);
        const fs::path target = dir / "t.xml";
        WriteWholeFile(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(Replace(target, "new"));
        struct stat info;
        ASSERT_EQ(::stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(ReadWholeFile(target), "new");
        fs::remove(target);
    }
}

TEST_F(SafeFile, GivesANewTargetTheModeOfACreatedFile) {
    const mode_t mask = ::umask(027);
    const fs::path target = dir / "fresh.xml";
    bool replaced = Replace(target, "new");
    ::umask(mask);
    ASSERT_TRUE(replaced);
    struct stat info;
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(SafeFile, ReplacesTheFileALinkLeadsToAndKeepsTheLink) {
    fs::create_directory(dir / "elsewhere");
    const fs::path file = dir / "elsewhere" / "real.xml";
    WriteWholeFile(file, "old");
    fs::create_symlink("elsewhere/real.xml", dir / "relative");
    fs::create_symlink(file, dir / "absolute");
    fs::create_symlink("relative", dir / "chain");
    for (const char* link : {"relative", "absolute", "chain"}) {
        SCOPED_TRACE(link);
        ASSERT_TRUE(Replace(dir / link, std::string("through ") + link));
        EXPECT_TRUE(fs::is_symlink(dir / link));
        EXPECT_EQ(ReadWholeFile(file), std::string("through ") + link);
        EXPECT_EQ(UnexpectedFiles(dir / "elsewhere", {"real.xml"}), "");
    }
    // A link to nothing yet: the file is made where it points.
    fs::create_symlink("elsewhere/later.xml", dir / "dangling");
    ASSERT_TRUE(Replace(dir / "dangling", "made"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(ReadWholeFile(dir / "elsewhere" / "later.xml"), "made");
    EXPECT_EQ(UnexpectedFiles(dir, {"elsewhere", "relative", "absolute", "chain", "dangling"}), "");
}

TEST_F(SafeFile, RefusesALoopOfLinks) {
    fs::create_symlink("b", dir / "a");
    fs::create_symlink("a", dir / "b");
    CFileReplacement replacement;
    EXPECT_EQ(replacement.Begin(WidePath(dir / "a").c_str()), qor::platform::REPLACEMENT_FAILED);
    EXPECT_EQ(qor::platform::LastErrorCode(), ELOOP);
}

TEST_F(SafeFile, WritesDevicesAndPipesDirectly) {
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    {
        // Nobody reads the pipe: it is refused at once, never waited for.
        CFileReplacement replacement;
        EXPECT_EQ(replacement.Begin(WidePath(dir / "pipe").c_str()), qor::platform::REPLACEMENT_FAILED);
        EXPECT_EQ(qor::platform::LastErrorCode(), ENXIO);
    }
    int reader = ::open((dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (const fs::path& special : {fs::path("/dev/null"), dir / "pipe"}) {
        SCOPED_TRACE(special.string());
        CFileReplacement replacement;
        EXPECT_EQ(replacement.Begin(WidePath(special).c_str()), qor::platform::REPLACEMENT_DIRECT);
        EXPECT_TRUE(replacement.IsOpen());
        EXPECT_TRUE(WriteThrough(replacement, "through"));
        EXPECT_TRUE(replacement.Commit());
    }
    char got[16] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 7);
    EXPECT_EQ(std::string(got), "through");
    ::close(reader);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    EXPECT_EQ(UnexpectedFiles(dir, {"pipe"}), "");
}

#if defined(__linux__)
// /dev/stdout and its kin lead through /proc to the file behind a
// descriptor: that file is written at the descriptor's place, as the
// shell's own writes to it are, and never replaced.
TEST_F(SafeFile, WritesAFileReachedThroughAnOpenDescriptorInPlace) {
    const fs::path log = dir / "log.txt";
    const std::string self = std::to_string(::getpid());
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string n = std::to_string(fd);
    ASSERT_EQ(::link(log.c_str(), (dir / "hard-link.txt").c_str()), 0);
    fs::create_symlink("/dev/fd/" + n, dir / "planted");
    std::string expected;
    for (const std::string& path : {"/dev/fd/" + n, "/proc/self/fd/" + n, "/proc/thread-self/fd/" + n,
                                    "/proc/" + self + "/fd/" + n, (dir / "planted").string()}) {
        SCOPED_TRACE(path);
        ASSERT_EQ(::write(fd, "line\n", 5), 5);
        CFileReplacement replacement;
        ASSERT_EQ(replacement.Begin(WidePath(path).c_str()), qor::platform::REPLACEMENT_DIRECT);
        ASSERT_TRUE(WriteThrough(replacement, "<xml/>"));
        ASSERT_TRUE(replacement.Commit());
        ASSERT_EQ(::write(fd, "after\n", 6), 6);
        expected += "line\n<xml/>after\n";
        EXPECT_EQ(ReadWholeFile(log), expected);
    }
    // The same file, never a new one in its place.
    EXPECT_EQ(ReadWholeFile(dir / "hard-link.txt"), expected);
    EXPECT_TRUE(fs::is_symlink(dir / "planted"));
    EXPECT_EQ(UnexpectedFiles(dir, {"log.txt", "hard-link.txt", "planted"}), "");
    ::close(fd);
    // A descriptor open only for reading is not written.
    int input = ::open(log.c_str(), O_RDONLY);
    ASSERT_GE(input, 0);
    CFileReplacement replacement;
    EXPECT_EQ(replacement.Begin(WidePath("/dev/fd/" + std::to_string(input)).c_str()),
              qor::platform::REPLACEMENT_FAILED);
    EXPECT_EQ(qor::platform::LastErrorCode(), EBADF);
    ::close(input);
    EXPECT_EQ(ReadWholeFile(log), expected);
}
#endif

#if defined(__linux__)
// Another process's descriptor cannot be shared: its file is appended to,
// never replaced.
TEST_F(SafeFile, AppendsToAFileReachedThroughAnotherProcesssDescriptor) {
    const fs::path log = dir / "log.txt";
    WriteWholeFile(log, "theirs\n");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Holds the file open on descriptor 9 until it is killed.
        int fd = ::open(log.c_str(), O_WRONLY);
        if (fd < 0 || ::dup2(fd, 9) < 0 || ::write(ready[1], "r", 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    char signal = 0;
    ::close(ready[1]);
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ::close(ready[0]);
    CFileReplacement replacement;
    const std::string path = "/proc/" + std::to_string(child) + "/fd/9";
    EXPECT_EQ(replacement.Begin(WidePath(path).c_str()), qor::platform::REPLACEMENT_DIRECT);
    EXPECT_TRUE(WriteThrough(replacement, "ours\n"));
    EXPECT_TRUE(replacement.Commit());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(ReadWholeFile(log), "theirs\nours\n");
    EXPECT_EQ(UnexpectedFiles(dir, {"log.txt"}), "");
}
#endif

#if defined(__linux__)
// A process killed in the middle of a save: the target is as it was, and
// the unnamed new file is gone with the process. Only a named one (where
// the file system cannot make unnamed files) is left behind.
TEST_F(SafeFile, AKilledSaveLeavesTheTargetAndNoFileUnlessTheNewFileHadAName) {
    const fs::path target = dir / "t.xml";
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named new file" : "unnamed new file");
        WriteWholeFile(target, "old");
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (named) qor::platform::SetStreamFault(qor::platform::STREAM_STEP_UNNAMED, 1, EOPNOTSUPP);
            qor::platform::CFileStream stream;
            if (!stream.OpenReplacement(WidePath(target).c_str())) ::_exit(1);
            const std::string half(1 << 20, 'x');
            if (stream.Write(half.data(), half.size()) != half.size()) ::_exit(2);
            ::fflush(nullptr);
            ::kill(::getpid(), SIGKILL);
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        EXPECT_EQ(ReadWholeFile(target), "old");
        const std::string left = UnexpectedFiles(dir, {"t.xml"});
        if (named) {
            EXPECT_EQ(left.rfind(".t.xml.qortmp-", 0), 0u) << left;
            for (const auto& entry : fs::directory_iterator(dir)) {
                if (entry.path().filename() != "t.xml") fs::remove(entry.path());
            }
        } else {
            EXPECT_EQ(left, "");
        }
    }
}
#endif

TEST_F(SafeFile, RefusesATargetTheCallerMayNotWrite) {
    // The folder would allow the rename; the file itself is read-only.
    fs::permissions(dir, fs::perms::all);
    const fs::path target = dir / "t.xml";
    WriteWholeFile(target, "old");
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    CUnprivilegedFiles unprivileged;
    if (!unprivileged.IsActive()) GTEST_SKIP() << "permissions cannot be made to apply here";
    CFileReplacement replacement;
    EXPECT_EQ(replacement.Begin(WidePath(target).c_str()), qor::platform::REPLACEMENT_FAILED);
    EXPECT_EQ(qor::platform::LastErrorCode(), EACCES);
    EXPECT_EQ(ReadWholeFile(target), "old");
    EXPECT_EQ(UnexpectedFiles(dir, {"t.xml"}), "");
}

#endif  // !_WIN32

}  // namespace
