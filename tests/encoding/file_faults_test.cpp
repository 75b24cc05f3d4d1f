// SPDX-License-Identifier: MIT
// Document files that cannot be read or written as asked: each fault gives
// false and its exact "file_error" record, and never a crash or a hang.
#include <gtest/gtest.h>

#include "common/qor_text.h"

#include <filesystem>
#include <fstream>

#include "common/file_faults.h"
#include "encoding/byte_order_marks.h"
#include "encoding/temp_files.h"
#include "encoding/text_file.h"
#include "engine/xml_doc.h"
#include "platform/files/file_stream.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <cerrno>
#endif

namespace {

using qor::WideString;

using FileFaults = TempFiles;

// Reads path; the text must come back empty with false.
WideString FailedReadLog(const WideString& path) {
    WideString text = QT("left over");
    qor::ResultLog log;
    EXPECT_FALSE(qor::ReadDocumentFile(path.c_str(), text, &log, nullptr));
    EXPECT_EQ(text, QT(""));
    return log;
}

TEST_F(FileFaults, ReadingAFileInAMissingFolderFails) {
    EXPECT_EQ(FailedReadLog(WidePath(PathOf("no-such-dir/in.xml"))), FileErrorRecord(PATH_NOT_FOUND_CODE));
}

TEST_F(FileFaults, WritingADirectoryFailsAndLeavesIt) {
    std::filesystem::create_directory(PathOf("sub"));
    WriteFile("sub/inside.xml", BytesOf("<a/>"));
    qor::ResultLog log;
    EXPECT_FALSE(qor::WriteDocumentFile(WidePath(PathOf("sub")).c_str(), QT("<a/>"), &log, nullptr));
    EXPECT_EQ(log, FileErrorRecord(qor::platform::SYSTEM_ERROR_NOT_A_FILE));
#if !defined(_WIN32)
    EXPECT_EQ(log, QT("<file_error msg=\"Is a directory\" n=\"21\"/>"));
#endif
    EXPECT_EQ(ReadFile("sub/inside.xml"), BytesOf("<a/>"));
    EXPECT_EQ(UnexpectedFiles(dir, {"sub"}), "");
}

// A file changes between the probe of its first kilobyte and the main read
// of the whole: this runs just before the main read. The files are larger
// than the stream's buffer, which the probe fills.
struct Change {
    std::filesystem::path path;
    bool grow;
};

void ChangeFile(void* context) {
    auto* change = static_cast<Change*>(context);
    if (change->grow) {
        std::ofstream(change->path, std::ios::binary | std::ios::app) << std::string(500, 'z');
    } else {
        std::filesystem::resize_file(change->path, 50000);
    }
}

TEST_F(FileFaults, AFileThatShrinksBeforeTheMainReadFails) {
    std::string text = "<a>" + std::string(100000, 'x') + "</a>";
    WideString path = WriteFile("in.xml", BytesOf(text));
    Change change{PathOf("in.xml"), false};
    qor::platform::SetStreamAction(qor::platform::STREAM_STEP_READ, 2, ChangeFile, &change);
    WideString log = FailedReadLog(path);
    qor::platform::SetStreamFault(qor::platform::STREAM_STEP_NONE, 0, 0);
    EXPECT_EQ(log, FileErrorRecord(qor::platform::SYSTEM_ERROR_END_OF_FILE));
#if !defined(_WIN32)
    EXPECT_EQ(log, QT("<file_error msg=\"No data available\" n=\"61\"/>"));
#endif
}

TEST_F(FileFaults, AFileThatGrowsBeforeTheMainReadGivesItsLengthAtTheProbe) {
    std::string text = "<a>" + std::string(100000, 'x') + "</a>";
    WideString path = WriteFile("in.xml", BytesOf(text));
    Change change{PathOf("in.xml"), true};
    qor::platform::SetStreamAction(qor::platform::STREAM_STEP_READ, 2, ChangeFile, &change);
    WideString read;
    EXPECT_TRUE(qor::ReadDocumentFile(path.c_str(), read, nullptr, nullptr));
    qor::platform::SetStreamFault(qor::platform::STREAM_STEP_NONE, 0, 0);
    EXPECT_EQ(read, WideString(text.begin(), text.end()));
}

TEST_F(FileFaults, RefusesFilesWhoseLengthNeedsMoreThan32Bits) {
    // Sparse files; 2^32 + 4 would pass for 4 bytes if cut to 32 bits.
    for (uintmax_t size : {uintmax_t(1) << 31, (uintmax_t(1) << 32) + 4}) {
        SCOPED_TRACE(size);
        WideString path = WriteFile("huge.xml", {});
        std::error_code error;
        std::filesystem::resize_file(PathOf("huge.xml"), size, error);
        if (error) GTEST_SKIP() << "no sparse file here: " << error.message();
        EXPECT_EQ(FailedReadLog(path), FileErrorRecord(qor::platform::SYSTEM_ERROR_FILE_TOO_LARGE));
    }
}

#if !defined(_WIN32)

TEST_F(FileFaults, AFileWithoutPermissionIsNeitherReadNorReplaced) {
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    WideString readOnly = WriteFile("read-only.xml", BytesOf("<old/>"));
    WideString unreadable = WriteFile("unreadable.xml", BytesOf("<old/>"));
    ASSERT_EQ(::chmod(PathOf("read-only.xml").c_str(), 0444), 0);
    ASSERT_EQ(::chmod(PathOf("unreadable.xml").c_str(), 0), 0);
    CUnprivilegedFiles unprivileged;
    if (!unprivileged.IsActive()) GTEST_SKIP() << "permissions cannot be made to apply here";
    const WideString denied = QT("<file_error msg=\"Permission denied\" n=\"13\"/>");
    EXPECT_EQ(FailedReadLog(unreadable), denied);
    qor::ResultLog log;
    uint32_t flags = qor::BOM_UTF8;
    EXPECT_FALSE(qor::WriteDocumentFile(readOnly.c_str(), QT("<new/>"), &log, &flags));
    EXPECT_EQ(log, denied);
    EXPECT_EQ(flags, qor::BOM_UTF8);
    EXPECT_EQ(ReadFile("read-only.xml"), BytesOf("<old/>"));
    EXPECT_EQ(UnexpectedFiles(dir, {"read-only.xml", "unreadable.xml"}), "");
}

TEST_F(FileFaults, APipeIsNeitherWaitedForNorReplaced) {
    // Nobody holds the other end: opening must not wait for one, and there
    // is nothing to read.
    ASSERT_EQ(::mkfifo(PathOf("pipe").c_str(), 0600), 0);
    WideString text = QT("left over");
    qor::ResultLog log;
    EXPECT_TRUE(qor::ReadDocumentFile(WidePath(PathOf("pipe")).c_str(), text, &log, nullptr));
    EXPECT_EQ(text, QT(""));
    EXPECT_EQ(log, QT("<read encoding=\"\" length=\"0\"/>"));
    EXPECT_FALSE(qor::WriteDocumentFile(WidePath(PathOf("pipe")).c_str(), QT("<a/>"), &log, nullptr));
    EXPECT_EQ(log, QT("<file_error msg=\"No such device or address\" n=\"6\"/>"));
    EXPECT_TRUE(std::filesystem::is_fifo(PathOf("pipe")));
}

TEST_F(FileFaults, WritingToAFullDeviceFailsAtTheClose) {
    struct stat info;
    if (::stat("/dev/full", &info) != 0 || !S_ISCHR(info.st_mode)) GTEST_SKIP() << "no /dev/full";
    qor::ResultLog log;
    EXPECT_FALSE(qor::WriteDocumentFile(QT("/dev/full"), QT("<a/>"), &log, nullptr));
    // The block fits the stream's buffer; the device refuses it at the close.
    EXPECT_EQ(log, QT("<converted_from encoding=\"UTF-16\" length=\"4\"/><write encoding=\"UTF-8\" length=\"4\"/>"
                      "<file_error msg=\"No space left on device\" n=\"28\"/>"));
    // The device is written to, never replaced.
    ASSERT_EQ(::stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

#endif  // !_WIN32

}  // namespace
