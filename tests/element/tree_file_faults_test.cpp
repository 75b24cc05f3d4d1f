// SPDX-License-Identifier: MIT
// Element trees and files that cannot be read or written: LoadFile and
// SaveFile return 0, the element stays as it was, and a save that fails
// leaves the old file exactly as it was, with no new file beside it.
#include <gtest/gtest.h>

#include <QorXmlObj.h>

#include <filesystem>
#include <string>

#include "common/file_faults.h"
#include "common/qor_text.h"
#include "common/scratch_files.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

// Drives loads and saves against paths that cannot serve them, such as directories, pipes, full
// devices and files without permission, and against writes cut off by a size limit. The fixture
// gives each test an element loaded from a short text, and TearDown compares its text again, so a
// test body only has to check return values and the files on disk. A test that saves over an old
// file plants it with Put, tries the call, then compares Content and asks UnexpectedFiles for
// leftovers. Tests that need another tree create and release their own.
class TreeFileFaults : public ScratchFolderTest {
protected:
    TreeFileFaults() : ScratchFolderTest("qor-tree-faults") {}

    void SetUp() override {
        element = CreateQorXmlObjInstance();
        ASSERT_EQ(element->LoadXml(QT("<keep a=\"1\"><child b=\"&amp;\"/></keep>")), 1);
        before = element->GetXmlString();
    }
    // Runs after a skipped or aborted test body as well, so tests leave the shared element
    // unreleased when they return early.
    void TearDown() override {
        EXPECT_EQ(element->GetXmlString(), before) << "the element must stay as it was";
        element->Release();
    }

    IQorXMLObject* element = nullptr;
    // Serialised text of element as SetUp left it. A test may load into element only what gives
    // this same text.
    QorString before;
};

TEST_F(TreeFileFaults, LoadsNothingFromPathsThatHoldNoReadableFile) {
    fs::create_directory(dir / "sub");
    const QorString huge = Put("huge.xml", "");
    std::error_code error;
    // Growing the empty file to 2147483648 bytes writes no data. The error is not checked: where
    // the size is refused the file stays empty, and an empty file must fail to load as well.
    fs::resize_file(dir / "huge.xml", uintmax_t(1) << 31, error);  // sparse
    struct Row {
        QorString path;
        const char* note;
    } rows[] = {
        {WidePath(dir / "sub"), "a directory"},
        {WidePath(dir / "no-such-dir" / "in.xml"), "a missing folder"},
        {QorString(), "an empty path"},
        {huge, "a file of 2^31 bytes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(element->LoadFile(row.path.c_str()), 0);
    }
}

TEST_F(TreeFileFaults, SavesNothingOverADirectory) {
    fs::create_directory(dir / "sub");
    EXPECT_EQ(element->SaveFile(WidePath(dir / "sub").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    EXPECT_EQ(UnexpectedFiles(dir, {"sub"}), "");
}

TEST_F(TreeFileFaults, ASaveReplacesTheWholeOldFile) {
    // The old content is far longer than the new text, so a save that only wrote over its start
    // would leave a tail of 'o' and the load below would fail.
    const QorString path = Put("tree.xml", std::string(10000, 'o'));
    ASSERT_EQ(element->SaveFile(path.c_str()), 1);
    IQorXMLObject* loaded = CreateQorXmlObjInstance();
    EXPECT_EQ(loaded->LoadFile(path.c_str()), 1);
    EXPECT_EQ(loaded->GetXmlString(), before);
    loaded->Release();
    EXPECT_EQ(UnexpectedFiles(dir, {"tree.xml"}), "");
}

#if !defined(_WIN32)

TEST_F(TreeFileFaults, ASaveCutShortByAFullDiskLeavesTheOldFile) {
    const std::string old = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><old/>";
    const QorString path = Put("tree.xml", old);
    IQorXMLObject* big = CreateQorXmlObjInstance();
    big->SetName(QT("big"));
    // 300000 one-byte characters exceed the limit of 65536 bytes below, so the write must be cut
    // short.
    big->SetAttribute(QT("v"), QorString(300000, QT('v')).c_str());
    int32_t saved = 1;
    {
        // The limit lives only in this block, so the reads and reports after it run without it.
        CFileSizeLimit limit(65536);
        if (!limit.IsActive()) {
            big->Release();
            GTEST_SKIP() << "no limit on file sizes here";
        }
        saved = big->SaveFile(path.c_str());
    }
    big->Release();
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(Content("tree.xml"), old);
    EXPECT_EQ(UnexpectedFiles(dir, {"tree.xml"}), "");
}

TEST_F(TreeFileFaults, ALargeSaveThatFailsPartWayLeavesTheOldFile) {
    // Cut short after the first block, and after several: the blocks that
    // follow are converted and written while the tree is still serialised.
    const std::string old = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><old/>";
    IQorXMLObject* big = CreateQorXmlObjInstance();
    big->SetName(QT("big"));
    for (int i = 0; i < 40000; ++i) {
        IQorXMLObject* child = CreateQorXmlObjInstance();
        child->SetName(QT("child"));
        // Each child takes 44 bytes as UTF-8 with its line end, the three CJK characters taking 9
        // of them, so 40000 children make about 1760000 bytes, more than either limit.
        child->SetAttribute(QT("v"), QT("\u65E5\u672C\u8A9E and some more words"));
        big->AddChild(child);
        child->Release();
    }
    for (unsigned long long limit : {200000ull, 1000000ull}) {
        SCOPED_TRACE(limit);
        const QorString path = Put("tree.xml", old);
        int32_t saved = 1;
        {
            CFileSizeLimit sizeLimit(limit);
            if (!sizeLimit.IsActive()) {
                big->Release();
                GTEST_SKIP() << "no limit on file sizes here";
            }
            saved = big->SaveFile(path.c_str());
        }
        EXPECT_EQ(saved, 0);
        EXPECT_TRUE(Content("tree.xml") == old);
        EXPECT_EQ(UnexpectedFiles(dir, {"tree.xml"}), "");
    }
    big->Release();
}

// Names here are bytes, and a lone surrogate has none: no stand-in for it may
// lead a save to another file, such as one with U+FFFD in its place.
TEST_F(TreeFileFaults, APathWithALoneSurrogateNamesNoFile) {
    const std::string old = "<old/>";
    Put("a\xEF\xBF\xBD.xml", old);
    const QorString base = WidePath(dir / "a");
    const unsigned char key[16] = {7};
    for (QorChar lone : {QorChar(0xD800), QorChar(0xDC00)}) {
        SCOPED_TRACE(static_cast<int>(lone));
        const QorString path = base + lone + QT(".xml");
        EXPECT_EQ(element->SaveFile(path.c_str()), 0);
        EXPECT_EQ(element->SaveEncryptedFile(path.c_str(), key, 16), 0);
        // The planted file is well-formed, so a load led to it would return 1 and change the
        // element.
        EXPECT_EQ(element->LoadFile(path.c_str()), 0);
        EXPECT_EQ(element->LoadEncryptedFile(path.c_str(), key, 16), 0);
    }
    EXPECT_EQ(Content("a\xEF\xBF\xBD.xml"), old);
    EXPECT_EQ(UnexpectedFiles(dir, {"a\xEF\xBF\xBD.xml"}), "");
    // A pair is one character, and names its file.
    const QorString paired = base + QorChar(0xD83D) + QorChar(0xDE00) + QT(".xml");
    ASSERT_EQ(element->SaveFile(paired.c_str()), 1);
    // Loads the element's own saved text, so the comparison in TearDown still holds.
    EXPECT_EQ(element->LoadFile(paired.c_str()), 1);
    EXPECT_TRUE(fs::exists(dir / "a\xF0\x9F\x98\x80.xml"));
}

TEST_F(TreeFileFaults, WritingToAFullDeviceFailsAndLeavesTheDevice) {
    struct stat info;
    if (::stat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode)) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(element->SaveFile(QT("/dev/full")), 0);
    // Read again after the save, so the check below would notice a device that was replaced by a
    // plain file.
    ASSERT_EQ(::stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(TreeFileFaults, APipeIsNotWaitedFor) {
    // Nothing holds the other end, so a plain blocking open of the pipe would never return and the
    // test would hang.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(element->LoadFile(WidePath(dir / "pipe").c_str()), 0);
    EXPECT_EQ(element->SaveFile(WidePath(dir / "pipe").c_str()), 0);
    EXPECT_TRUE(fs::is_fifo(dir / "pipe"));
}

#if defined(__linux__)
// ( echo line; save to /dev/stdout; echo after ) > log.txt keeps all three:
// a save to a path that leads to an open descriptor writes at its place,
// the encrypted save too, and the file behind it is never replaced.
TEST_F(TreeFileFaults, SavesThroughAnOpenDescriptorWriteInPlace) {
    const fs::path log = dir / "log.txt";
    // Opened without O_APPEND, so the writes below follow one another only through the shared file
    // offset. On Linux, opening /dev/fd/N gives a regular file a new offset of 0; a save done that
    // way would overwrite "line" at the start.
    int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const QorString path = WidePath("/dev/fd/" + std::to_string(fd));
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_EQ(::write(fd, "line\n", 5), 5);
    EXPECT_EQ(element->SaveFile(path.c_str()), 1);
    // This lone newline lands between the two saves only if the first save moved the descriptor's
    // offset past its own text.
    ASSERT_EQ(::write(fd, "\n", 1), 1);
    EXPECT_EQ(element->SaveEncryptedFile(path.c_str(), key, 16), 1);
    ASSERT_EQ(::write(fd, "\nafter\n", 7), 7);
    ::close(fd);
    char* hex = element->GetEncryptedHex(key, 16);
    ASSERT_NE(hex, nullptr);
    const std::string expected = "line\n<?xml version=\"1.0\" encoding=\"UTF-8\"?><keep a=\"1\">\r\n"
                                 "<child b=\"&amp;\"/>\r\n</keep>\r\n\n" +
                                 std::string(hex) + "\nafter\n";
    QorXmlFreeString(hex);
    EXPECT_EQ(Content("log.txt"), expected);
    EXPECT_EQ(UnexpectedFiles(dir, {"log.txt"}), "");
}
#endif

TEST_F(TreeFileFaults, FilesWithoutPermissionAreNeitherLoadedNorReplaced) {
    // The folder is open to everyone, so a refused save can only come from the file's own mode.
    // Replacing a file by a rename needs write permission on the folder alone and would get past a
    // mode of 0444.
    fs::permissions(dir, fs::perms::all);
    const std::string old = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><old/>";
    const QorString unreadable = Put("unreadable.xml", old);
    const QorString readOnly = Put("read-only.xml", old);
    ASSERT_EQ(::chmod((dir / "unreadable.xml").c_str(), 0), 0);
    ASSERT_EQ(::chmod((dir / "read-only.xml").c_str(), 0444), 0);
    // Comes after the files and their modes are set. A process run by the superuser would pass the
    // mode checks, and the load and save below would succeed.
    CUnprivilegedFiles unprivileged;
    if (!unprivileged.IsActive()) GTEST_SKIP() << "permissions cannot be made to apply here";
    EXPECT_EQ(element->LoadFile(unreadable.c_str()), 0);
    EXPECT_EQ(element->SaveFile(readOnly.c_str()), 0);
    EXPECT_EQ(Content("read-only.xml"), old);
    EXPECT_EQ(UnexpectedFiles(dir, {"unreadable.xml", "read-only.xml"}), "");
}

TEST_F(TreeFileFaults, ASaveThroughALinkReplacesTheFileItLeadsTo) {
    fs::create_directory(dir / "real");
    Put("real/tree.xml", "<old/>");
    ASSERT_EQ(::chmod((dir / "real" / "tree.xml").c_str(), 0600), 0);
    fs::create_symlink("real/tree.xml", dir / "link.xml");
    ASSERT_EQ(element->SaveFile(WidePath(dir / "link.xml").c_str()), 1);
    EXPECT_TRUE(fs::is_symlink(dir / "link.xml"));
    EXPECT_EQ(fs::status(dir / "real" / "tree.xml").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    IQorXMLObject* loaded = CreateQorXmlObjInstance();
    EXPECT_EQ(loaded->LoadFile(WidePath(dir / "real" / "tree.xml").c_str()), 1);
    EXPECT_EQ(loaded->GetXmlString(), before);
    loaded->Release();
    EXPECT_EQ(UnexpectedFiles(dir / "real", {"tree.xml"}), "");
}

#endif  // !_WIN32

}  // namespace
