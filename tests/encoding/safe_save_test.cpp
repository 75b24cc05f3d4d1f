// SPDX-License-Identifier: MIT
// Writing a document over an existing file: whatever step fails, the old
// file keeps every byte and no new file is left beside it; the records are
// those of the failing step.
#include <gtest/gtest.h>

#include "common/qor_text.h"

#include <filesystem>
#include <string>

#include "common/file_faults.h"
#include "encoding/byte_order_marks.h"
#include "encoding/temp_files.h"
#include "encoding/text_file.h"
#include "engine/xml_doc.h"
#include "platform/files/file_stream.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

using qor::WideString;

using SafeSave = TempFiles;

// Starts with the UTF-8 mark and holds a two-byte character, so a file that was decoded and
// written again could show up in a byte comparison.
const Bytes OLD_CONTENT = {0xEF, 0xBB, 0xBF, '<', 'o', 'l', 'd', '>', 0xC3, 0xA9, '<', '/', 'o', 'l', 'd', '>'};

// The records grow with the progress made before the fault: a failed open leaves the error alone,
// a failed block adds the conversion record before it, and a failed close or rename also has the
// write record.
TEST_F(SafeSave, AFailedStepLeavesTheOldFileAsItWas) {
    const WideString converted = QT("<converted_from encoding=\"UTF-16\" length=\"4\"/>");
    const WideString written = QT("<write encoding=\"UTF-8\" length=\"4\"/>");
    struct Row {
        // The step that fails, the flags handed in and the whole log expected. The flags decide
        // which write comes first: with BOM_UTF8 it is the mark, which fails before any conversion
        // is recorded, and with 0 it is the block.
        qor::platform::StreamStep step;
        uint32_t flags;
        WideString log;
        const char* note;
    } rows[] = {
        {qor::platform::STREAM_STEP_OPEN, 0, FileErrorRecord(INJECTED_CODE), "the open"},
        {qor::platform::STREAM_STEP_WRITE, qor::BOM_UTF8, FileErrorRecord(INJECTED_CODE), "the mark"},
        {qor::platform::STREAM_STEP_WRITE, 0, converted + FileErrorRecord(INJECTED_CODE), "the block"},
        {qor::platform::STREAM_STEP_CLOSE, 0, converted + written + FileErrorRecord(INJECTED_CODE),
         "the close"},
        {qor::platform::STREAM_STEP_COMMIT, 0, converted + written + FileErrorRecord(INJECTED_CODE),
         "the rename over the old file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        WideString path = WriteFile("old.xml", OLD_CONTENT);
        qor::ResultLog log;
        uint32_t flags = row.flags;
        // Arms the fault for the first time the step is reached.
        qor::platform::SetStreamFault(row.step, 1, INJECTED_CODE);
        EXPECT_FALSE(qor::WriteDocumentFile(path.c_str(), QT("<a/>"), &log, &flags));
        // The fault is set through a free function and not tied to this row's objects, so it is
        // cleared before the next row sets up.
        qor::platform::SetStreamFault(qor::platform::STREAM_STEP_NONE, 0, 0);
        EXPECT_EQ(log, row.log);
        // A failed write hands the caller's flags back unchanged.
        EXPECT_EQ(flags, row.flags);
        EXPECT_EQ(ReadFile("old.xml"), OLD_CONTENT);
        EXPECT_EQ(UnexpectedFiles(dir, {"old.xml"}), "");
    }
}

// The text is 200009 ASCII characters, about three times the limit of 65536 bytes, so the write
// has to fail part of the way through.
TEST_F(SafeSave, ADiskThatFillsUpDuringTheWriteLeavesTheOldFile) {
    WideString path = WriteFile("old.xml", OLD_CONTENT);
    WideString text = QT("<a v=\"") + WideString(200000, QT('v')) + QT("\"/>");
    qor::ResultLog log;
    // Starts as true, so the check below passes only if the call itself returned false.
    bool written = true;
    {
        // The limit lives in its own block and is gone before the files are read back and
        // compared.
        CFileSizeLimit limit(65536);
        if (!limit.IsActive()) GTEST_SKIP() << "no limit on file sizes here";
        written = qor::WriteDocumentFile(path.c_str(), text, &log, nullptr);
    }
    EXPECT_FALSE(written);
    // Part of the block reached the new file before the write failed.
    EXPECT_NE(log.find(QT("<file_error msg=\"File too large\" n=\"27\"/>")), WideString::npos) << ::testing::PrintToString(log);
    EXPECT_EQ(ReadFile("old.xml"), OLD_CONTENT);
    EXPECT_EQ(UnexpectedFiles(dir, {"old.xml"}), "");
}

TEST_F(SafeSave, ASuccessfulWriteReplacesTheWholeFile) {
    // A longer old file: nothing of its tail may survive a shorter text.
    WideString path = WriteFile("old.xml", Bytes(5000, 'o'));
    // Both the log and the flags may be null. No mark is written then, as the exact four bytes
    // below show.
    ASSERT_TRUE(qor::WriteDocumentFile(path.c_str(), QT("<a/>"), nullptr, nullptr));
    EXPECT_EQ(ReadFile("old.xml"), BytesOf("<a/>"));
    EXPECT_EQ(UnexpectedFiles(dir, {"old.xml"}), "");
}

#if !defined(_WIN32)

// The write has to land on the file behind the link. Renaming a new file over the link's own path
// would leave a regular file there and the old content in real.xml.
TEST_F(SafeSave, WritesThroughALinkAndKeepsTheFilesMode) {
    WriteFile("real.xml", OLD_CONTENT);
    ASSERT_EQ(::chmod(PathOf("real.xml").c_str(), 0640), 0);
    // The target is relative and resolves from the folder of the link, not from the working
    // directory.
    std::filesystem::create_symlink("real.xml", PathOf("link.xml"));
    ASSERT_TRUE(qor::WriteDocumentFile(WidePath(PathOf("link.xml")).c_str(), QT("<a/>"), nullptr, nullptr));
    EXPECT_TRUE(std::filesystem::is_symlink(PathOf("link.xml")));
    EXPECT_EQ(ReadFile("real.xml"), BytesOf("<a/>"));
    struct stat info;
    ASSERT_EQ(::stat(PathOf("real.xml").c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permission bits. A replacement made with
    // default permissions need not have 0640, so the mode must be carried over.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(UnexpectedFiles(dir, {"real.xml", "link.xml"}), "");
}

#endif  // !_WIN32

}  // namespace
