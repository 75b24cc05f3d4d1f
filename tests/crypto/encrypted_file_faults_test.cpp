// SPDX-License-Identifier: MIT
// Encrypted files that cannot be read or written: 0, and a save that fails
// leaves the old file exactly as it was, with no new file beside it. A save
// goes through a link to the file it names and keeps that file's mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/file_faults.h"
#include "common/qor_text.h"
#include "common/scratch_files.h"
#include "text_element.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace qor {
namespace {

namespace fs = std::filesystem;

class EncryptedFileFaults : public ScratchFolderTest {
protected:
    EncryptedFileFaults() : ScratchFolderTest("qor-crypto-faults") {
        // The accented letter takes two bytes in UTF-8, so the text is longer in bytes than in
        // units and the round trip below covers more than ASCII.
        source.xml = QT("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"\u00E9\"/>\r\n");
    }

    CTextElement source;
    CTextElement target;
};

TEST_F(EncryptedFileFaults, ASaveOverADirectoryTouchesNothing) {
    fs::create_directory(dir / "sub");
    EXPECT_EQ(0, source.SaveEncryptedFile(WidePath(dir / "sub").c_str(), kTestKey, 16));
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    // Only "sub" is allowed for, so a half-written file left beside it would show up.
    EXPECT_EQ(UnexpectedFiles(dir, {"sub"}), "");
}

#if !defined(_WIN32)

TEST_F(EncryptedFileFaults, ASaveCutShortByAFullDiskLeavesTheOldFile) {
    const QorString path = Put("tree.hex", "OLD");
    source.xml += QorString(100000, QT('x'));  // 200,000 digits
    // Starts as 1 so that only a 0 from the save itself passes. The inner block ends the limit's
    // life before the checks run.
    int32_t saved = 1;
    {
        CFileSizeLimit limit(65536);
        if (!limit.IsActive()) GTEST_SKIP() << "no limit on file sizes here";
        saved = source.SaveEncryptedFile(path.c_str(), kTestKey, 16);
    }
    EXPECT_EQ(0, saved);
    EXPECT_EQ("OLD", Content("tree.hex"));
    EXPECT_EQ(UnexpectedFiles(dir, {"tree.hex"}), "");
}

TEST_F(EncryptedFileFaults, DevicesAndPipesAreNeverReplaced) {
    // Nobody reads the pipe: the save is refused at once.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(0, source.SaveEncryptedFile(WidePath(dir / "pipe").c_str(), kTestKey, 16));
    EXPECT_EQ(0, target.LoadEncryptedFile(WidePath(dir / "pipe").c_str(), kTestKey, 16));
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
    struct stat info;
    if (::stat("/dev/full", &info) == 0 && S_ISCHR(info.st_mode)) {
        EXPECT_EQ(0, source.SaveEncryptedFile(QT("/dev/full"), kTestKey, 16));
        // Asked again after the save, as info still holds the answer from before it.
        ASSERT_EQ(::stat("/dev/full", &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
    }
    EXPECT_EQ(0, target.loadCalls);
    EXPECT_EQ(UnexpectedFiles(dir, {"pipe"}), "");
}

TEST_F(EncryptedFileFaults, FilesWithoutPermissionAreNeitherReadNorReplaced) {
    // Anyone may write in the folder, so a rename could replace even a read-only file: the
    // refusals below have to come from the files' own modes.
    fs::permissions(dir, fs::perms::all);
    ASSERT_EQ(1, source.SaveEncryptedFile(WidePath(dir / "unreadable.hex").c_str(), kTestKey, 16));
    const QorString readOnly = Put("read-only.hex", "OLD");
    ASSERT_EQ(::chmod((dir / "unreadable.hex").c_str(), 0), 0);
    ASSERT_EQ(::chmod((dir / "read-only.hex").c_str(), 0444), 0);
    // Comes after the files are made and their modes set. Root is not held back by permission
    // bits, so the test is skipped where they cannot be made to count.
    CUnprivilegedFiles unprivileged;
    if (!unprivileged.IsActive()) GTEST_SKIP() << "permissions cannot be made to apply here";
    EXPECT_EQ(0, target.LoadEncryptedFile(WidePath(dir / "unreadable.hex").c_str(), kTestKey, 16));
    EXPECT_EQ(0, target.loadCalls);
    EXPECT_EQ(0, source.SaveEncryptedFile(readOnly.c_str(), kTestKey, 16));
    EXPECT_EQ("OLD", Content("read-only.hex"));
    EXPECT_EQ(UnexpectedFiles(dir, {"unreadable.hex", "read-only.hex"}), "");
}

TEST_F(EncryptedFileFaults, ASaveThroughALinkReplacesTheFileItLeadsToWithItsMode) {
    Put("real.hex", "OLD");
    // 0604 is a mode a fresh file is unlikely to get (0666 under a umask of 022 gives 0644), so
    // finding it afterwards shows that it was carried over.
    ASSERT_EQ(::chmod((dir / "real.hex").c_str(), 0604), 0);
    // A relative target is resolved from the link's own folder, not from the working directory.
    fs::create_symlink("real.hex", dir / "link.hex");
    ASSERT_EQ(1, source.SaveEncryptedFile(WidePath(dir / "link.hex").c_str(), kTestKey, 16));
    // is_symlink looks at the link itself: a rename onto link.hex would have left a plain file
    // there.
    EXPECT_TRUE(fs::is_symlink(dir / "link.hex"));
    struct stat info;
    ASSERT_EQ(::stat((dir / "real.hex").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(1, target.LoadEncryptedFile(WidePath(dir / "real.hex").c_str(), kTestKey, 16));
    EXPECT_EQ(source.xml, target.loaded);
    EXPECT_EQ(UnexpectedFiles(dir, {"real.hex", "link.hex"}), "");
}

#endif  // !_WIN32

}  // namespace
}  // namespace qor
