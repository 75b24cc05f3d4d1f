// SPDX-License-Identifier: MIT
// A document written in pieces as it is made gives the file, the records
// and the flags that WriteDocumentFile gives for the whole text, however
// the pieces fall (between the halves of a pair included), and fails as
// safely: the old file keeps every byte and nothing is left beside it.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/file_faults.h"
#include "common/qor_text.h"
#include "encoding/temp_files.h"
#include "encoding/text_file.h"
#include "platform/files/file_stream.h"

namespace {

using qor::WideChar;
using qor::WideString;

using StreamedWrite = TempFiles;

// What the target holds before a write. It differs from each text written here, so an untouched
// file can be told from a replaced one.
const Bytes OLD_CONTENT = BytesOf("<?xml version=\"1.0\" encoding=\"UTF-8\"?><old/>");

// A declared UTF-8 document whose body mixes ASCII, two- and three-byte
// units, pairs and halves of pairs standing alone.
WideString RandomDocument(std::mt19937& random, size_t length) {
    // This opening is 44 units long. For a length of 40 the loop below therefore adds nothing and
    // the document is 47 units with its end.
    WideString text = QT("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r v=\"");
    const WideChar pool[] = {u'a', u'<', u'\u00E9', u'\u4E2D', 0xD83D, 0xDE00, 0xDBFF, 0xDC00, u'\r'};
    while (text.size() < length) {
        // Of the sixteen picks nine add a single unit from the pool, three a proper pair and four
        // a run of x.
        const unsigned pick = random() % 16;
        if (pick < 9) {
            text += pool[pick];
        } else if (pick < 12) {
            // High halves run from 0xD800 to 0xDBFF and low ones from 0xDC00 to 0xDFFF, so these
            // two units form a valid pair.
            text += WideChar(0xD800 + random() % 0x400);
            text += WideChar(0xDC00 + random() % 0x400);
        } else {
            // A run has 0 to 63 units, so the text can pass the wanted length a little. An empty
            // run only costs another turn.
            text += WideString(random() % 64, u'x');
        }
    }
    return text + QT("\"/>");
}

// The file written in one call is the reference: bytes, log and flags of the pieced write are
// compared with it.
TEST_F(StreamedWrite, WritesWhatWriteDocumentFileWritesInAnyPieces) {
    // The fixed seed gives the same documents and cuts on each run, so a failure can be repeated.
    std::mt19937 random(2512);
    const size_t lengths[] = {40, 1000, 70000, 300000};
    for (size_t length : lengths) {
        for (int round = 0; round < 4; ++round) {
            const WideString text = RandomDocument(random, length);
            qor::ResultLog wholeLog;
            uint32_t wholeFlags = 0;
            const WideString wholePath = WidePath(PathOf("whole.xml"));
            ASSERT_TRUE(qor::WriteDocumentFile(wholePath.c_str(), text, &wholeLog, &wholeFlags));

            qor::ResultLog log;
            uint32_t flags = 0;
            const WideString path = WriteFile("pieces.xml", OLD_CONTENT);
            // The writer is given the addresses of the log and the flags, which are declared
            // before it and so outlive it.
            qor::CUtf8DocumentWriter writer(&log, &flags);
            ASSERT_TRUE(writer.Open(path.c_str()));
            // Pieces of every size, some empty, some far longer than the
            // writer converts at once.
            for (size_t at = 0; at < text.size();) {
                // Even rounds write 0 to 4 units at a time, which can put the two halves of a pair
                // into different calls. Odd rounds take up to 149999 units, often the whole rest
                // at once.
                const size_t bound = round % 2 == 0 ? 5 : 150000;
                // The minimum keeps the last piece inside the text. A piece of 0 units must
                // succeed as well and leaves the position where it was.
                const size_t piece = std::min<size_t>(random() % bound, text.size() - at);
                ASSERT_TRUE(writer.Write(text.data() + at, piece));
                at += piece;
            }
            // The file is compared only after the commit, which is the step that puts the new
            // content in place.
            ASSERT_TRUE(writer.Commit());
            EXPECT_EQ(ReadFile("pieces.xml"), ReadFile("whole.xml"));
            EXPECT_EQ(log, wholeLog);
            EXPECT_EQ(flags, wholeFlags);
            EXPECT_EQ(UnexpectedFiles(dir, {"whole.xml", "pieces.xml"}), "");
        }
    }
}

// No row sets a mark, so the first write is that of the text, and the log has to match what a
// single call would leave for the same fault.
TEST_F(StreamedWrite, AFailedStepLeavesTheOldFileWithTheRecordsOfAWholeWrite) {
    const WideString converted = QT("<converted_from encoding=\"UTF-16\" length=\"4\"/>");
    const WideString written = QT("<write encoding=\"UTF-8\" length=\"4\"/>");
    struct Row {
        qor::platform::StreamStep step;
        WideString log;
        const char* note;
    } rows[] = {
        {qor::platform::STREAM_STEP_OPEN, FileErrorRecord(INJECTED_CODE), "the open"},
        {qor::platform::STREAM_STEP_WRITE, converted + FileErrorRecord(INJECTED_CODE), "a block"},
        {qor::platform::STREAM_STEP_CLOSE, converted + written + FileErrorRecord(INJECTED_CODE),
         "the close"},
        {qor::platform::STREAM_STEP_COMMIT, converted + written + FileErrorRecord(INJECTED_CODE),
         "the rename over the old file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        const WideString path = WriteFile("old.xml", OLD_CONTENT);
        qor::ResultLog log;
        uint32_t flags = 0;
        qor::platform::SetStreamFault(row.step, 1, INJECTED_CODE);
        {
            qor::CUtf8DocumentWriter writer(&log, &flags);
            // The calls go in the order open, write, commit, and each is made only if the one
            // before it succeeded.
            bool done = writer.Open(path.c_str());
            done = done && writer.Write(QT("<a/>"), 4);
            if (done) {
                done = writer.Commit();
            } else if (row.step != qor::platform::STREAM_STEP_OPEN) {
                // A failure after a successful open is given up explicitly. After a failed open or
                // a failed commit nothing more is called, and the checks below must hold all the
                // same.
                writer.Abandon();
            }
            EXPECT_FALSE(done);
        }
        // Cleared once the writer is gone, so its destructor still runs with the fault armed.
        qor::platform::SetStreamFault(qor::platform::STREAM_STEP_NONE, 0, 0);
        EXPECT_EQ(log, row.log);
        // The caller's flags stay 0, since no attempt here got as far as a finished file.
        EXPECT_EQ(flags, 0u);
        EXPECT_EQ(ReadFile("old.xml"), OLD_CONTENT);
        EXPECT_EQ(UnexpectedFiles(dir, {"old.xml"}), "");
    }
}

// The end of the block destroys the writer with its text written but not committed. The destructor
// then has to discard the new content and clear away whatever was made beside the old file.
TEST_F(StreamedWrite, AWriterThatEndsWithoutCommitLeavesTheOldFile) {
    const WideString path = WriteFile("old.xml", OLD_CONTENT);
    {
        // A writer may be made without a log and without flags.
        qor::CUtf8DocumentWriter writer(nullptr, nullptr);
        ASSERT_TRUE(writer.Open(path.c_str()));
        ASSERT_TRUE(writer.Write(QT("<new/>"), 6));
    }
    EXPECT_EQ(ReadFile("old.xml"), OLD_CONTENT);
    EXPECT_EQ(UnexpectedFiles(dir, {"old.xml"}), "");
}

}  // namespace
