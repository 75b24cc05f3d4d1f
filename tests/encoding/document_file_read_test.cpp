// SPDX-License-Identifier: MIT
// Reading document files: the encoding a file is read in, its text and the
// exact records of each step.
#include <gtest/gtest.h>

#include "common/qor_text.h"

#include <filesystem>

#include "common/written_pipe.h"
#include "encoding/byte_order_marks.h"
#include "encoding/temp_files.h"
#include "encoding/text_file.h"
#include "engine/xml_doc.h"
#include "platform/files/file_stream.h"

namespace {

using qor::WideString;

// Files with known bytes are read through qor::ReadDocumentFile, and the resulting text, log and
// flags are compared with exact expectations. The main table covers marks, declarations, the meta
// charset and the fallbacks, and outside Windows it repeats each row through a pipe. Further tests
// cover the reach of the declaration search, the treatment of the caller's flags, and paths or
// stream steps that fail. Log strings are compared whole in most places, so a change in the order
// or wording of records breaks these tests.
struct ReadCase {
    Bytes bytes;
    WideString text;
    WideString log;
    uint32_t flags;  // the caller's flags afterwards; 0 on entry
    const char* note;
};

// The first argument is taken by value, so the append works on a copy and the caller's bytes stay
// as they were.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using DocumentFileRead = TempFiles;

TEST_F(DocumentFileRead, ReadsEachKindOfFileWithItsRecords) {
    // The read length counts units before zeros are removed and leaves out the mark. In the row
    // with seven bytes, FF FE is the mark, 00 00 and 41 00 are two units, and the last 42 has no
    // partner; the log says 2, one zero unit goes, and "A" remains. In the windows-1252 row 54
    // bytes follow the mark, and C3 A9 becomes one character, hence 53 units.
    const ReadCase cases[] = {
        {{}, QT(""), QT("<read encoding=\"\" length=\"0\"/>"), 0, "an empty file"},
        {{0xEF, 0xBB, 0xBF}, QT(""), QT("<bom/><read encoding=\"UTF-8\" length=\"0\"/>"), qor::BOM_UTF8,
         "the UTF-8 mark alone"},
        {{0xFF, 0xFE, 0x3C, 0x00, 0x61, 0x00}, QT("<a"),
         QT("<bom/><read encoding=\"UTF-16LE\" length=\"2\"/>"), qor::BOM_UTF16LE, "UTF-16LE"},
        {{0xFE, 0xFF, 0x00, 0x3C, 0x00, 0x61}, QT("<a"),
         QT("<bom/><read encoding=\"UTF-16BE\" length=\"2\"/><endian_swap/>"), qor::BOM_UTF16BE,
         "UTF-16BE"},
        {{0xFF, 0xFE, 0x00, 0x00, 0x41, 0x00, 0x42}, QT("A"),
         QT("<bom/><read encoding=\"UTF-16LE\" length=\"2\"/><nulls_removed count=\"1\"/>"),
         qor::BOM_UTF16LE, "a zero unit removed, an odd last byte left out"},
        {{0x61, 0x00, 0x62}, QT("ab"),
         QT("<read encoding=\"UTF-8\" length=\"3\"/><nulls_removed count=\"1\"/><utf8_detection/>"
            "<converted_to encoding=\"UTF-16\" length=\"2\"/>"),
         0, "zero bytes removed, then the UTF-8 test"},
        {{0xE9, 0x20}, QT("\u00E9 "),
         QT("<read encoding=\"\" length=\"2\"/><utf8_detection/>"
            "<converted_to encoding=\"UTF-16\" length=\"2\"/>"),
         0, "Latin-1 fails the test and reads with the ANSI code page"},
        {{0xFF}, QT("\u00FF"),
         QT("<read encoding=\"\" length=\"1\"/><utf8_detection/>"
            "<converted_to encoding=\"UTF-16\" length=\"1\"/>"),
         0, "a single FF is no mark"},
        {BytesOf("<a>\xC3\xA9</a>"), QT("<a>\u00E9</a>"),
         QT("<read encoding=\"UTF-8\" length=\"9\"/><converted_to encoding=\"UTF-16\" length=\"8\"/>"),
         0, "a first '<' means UTF-8"},
        {Concat({0xEF, 0xBB, 0xBF}, BytesOf("<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\xC3\xA9</a>")),
         QT("<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\u00E9</a>"),
         QT("<bom/><read encoding=\"UTF-8\" length=\"54\"/><converted_to encoding=\"UTF-16\" length=\"53\"/>"),
         qor::BOM_UTF8, "the mark beats the declaration"},
        {BytesOf("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>"),
         QT("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\u00E9</a>"),
         QT("<read encoding=\"ISO-8859-1\" length=\"51\"/><converted_to encoding=\"UTF-16\" length=\"51\"/>"),
         0, "the declared name as written"},
        {BytesOf("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
                 "</head><body>\xC6</body></html>"),
         QT("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
            "</head><body>\u0416</body></html>"),
         QT("<read encoding=\"windows-1251\" length=\"114\"/><converted_to encoding=\"UTF-16\" length=\"114\"/>"),
         0, "the meta charset"},
        {BytesOf("<?xml version=\"1.0\" encoding=\"utf-7\"?><r a=\"+AOkEFg-\"/>"),
         QT("<?xml version=\"1.0\" encoding=\"utf-7\"?><r a=\"\u00E9\u0416\"/>"),
         QT("<read encoding=\"utf-7\" length=\"55\"/><converted_to encoding=\"UTF-16\" length=\"49\"/>"),
         0, "UTF-7 with its markup written directly"},
    };
    for (const ReadCase& row : cases) {
        SCOPED_TRACE(row.note);
        WideString path = WriteFile("in.xml", row.bytes);
        // Text and log start out filled, so a read that appended to them instead of replacing them
        // would fail the comparisons below, even for the empty file.
        WideString text = QT("left over");
        qor::ResultLog log = QT("<old/>");
        uint32_t flags = 0;
        EXPECT_TRUE(qor::ReadDocumentFile(path.c_str(), text, &log, &flags));
        EXPECT_EQ(text, row.text);
        EXPECT_EQ(log, row.log);
        EXPECT_EQ(flags, row.flags);
#if !defined(_WIN32)
        // The same bytes through a pipe, which has no size to seek to.
        CWrittenPipe pipe(std::string(row.bytes.begin(), row.bytes.end()));
        ASSERT_TRUE(pipe.ok());
        // Text and flags are reset for the second read, but the log still holds the records of the
        // first. The comparison below therefore also shows that a read starts its log afresh.
        text = QT("left over");
        flags = 0;
        EXPECT_TRUE(qor::ReadDocumentFile(WidePath(pipe.path()).c_str(), text, &log, &flags));
        EXPECT_EQ(text, row.text);
        EXPECT_EQ(log, row.log);
        EXPECT_EQ(flags, row.flags);
#endif
    }
}

TEST_F(DocumentFileRead, SeesOnlyADeclarationWithinTheFirstKilobyte) {
    // The declaration takes 25 + pad + 25 bytes: 950 for the first pad, which lies within 1024,
    // and 1150 for the second, where the encoding name only begins at byte 1137.
    for (size_t pad : {900u, 1100u}) {
        SCOPED_TRACE(pad);
        std::string text = "<?xml version=\"1.0\" pad=\"" + std::string(pad, 'x') +
                           "\" encoding=\"ISO-8859-1\"?><a>\xE9</a>";
        WideString path = WriteFile("in.xml", BytesOf(text));
        WideString read;
        qor::ResultLog log;
        ASSERT_TRUE(qor::ReadDocumentFile(path.c_str(), read, &log, nullptr));
        // Beyond the probe the name comes from the first '<' instead.
        const qor::WideChar* expected = pad < 1000 ? QT("<a>\u00E9</a>") : QT("<a>\uFFFD</a>");
        // The element is eight units long in both outcomes. Read as ISO-8859-1, the byte E9 is
        // U+00E9; read as UTF-8, a lone E9 before '<' is malformed and becomes one U+FFFD.
        EXPECT_EQ(read.substr(read.size() - 8), expected);
        // Twenty-four units are the 16 of the opening up to the quote plus 8 more, enough to tell
        // the two encoding names apart without depending on the length that follows.
        EXPECT_EQ(log.substr(0, 24), pad < 1000 ? QT("<read encoding=\"ISO-8859") : QT("<read encoding=\"UTF-8\" l"));
    }
}

TEST_F(DocumentFileRead, ReadsUtf16AndUtf32DeclaredByteFilesAsTheirUtf8Text) {
    // A declaration found in the bytes' UTF-8 reading cannot be true of a
    // file whose units are wider; the bytes are its text.
    for (const char* name : {"UTF-16", "UTF-16BE", "utf-32", "UTF-32"}) {
        SCOPED_TRACE(name);
        std::string text = std::string("<?xml version=\"1.0\" encoding=\"") + name + "\"?><a>\xC3\xA9</a>";
        WideString path = WriteFile("in.xml", BytesOf(text));
        WideString read;
        ASSERT_TRUE(qor::ReadDocumentFile(path.c_str(), read, nullptr, nullptr));
        // The last nine bytes are the element, in which C3 A9 takes two. All before them is ASCII
        // and can be widened byte by byte; the element is added separately because its two bytes
        // must become one character.
        WideString expected(text.begin(), text.end() - 9);
        expected += QT("<a>\u00E9</a>");
        EXPECT_EQ(read, expected);
    }
    // Without a mark and without a visible declaration a UTF-16 file reads
    // as its bytes with the zero bytes removed: its ASCII survives.
    Bytes utf16;
    // Each ASCII character is followed by a zero byte, its UTF-16LE form, so ten characters make
    // 20 bytes with no mark in front.
    for (char c : std::string("<a b=\"1\"/>")) utf16.insert(utf16.end(), {static_cast<unsigned char>(c), 0});
    WideString path = WriteFile("in.xml", utf16);
    WideString read;
    ASSERT_TRUE(qor::ReadDocumentFile(path.c_str(), read, nullptr, nullptr));
    EXPECT_EQ(read, QT("<a b=\"1\"/>"));
}

TEST_F(DocumentFileRead, ClearsMarkKindsTheFileDoesNotHave) {
    WideString path = WriteFile("in.xml", BytesOf("<a/>"));
    WideString text;
    // Both mark bits are wrong for this plain file and must be cleared, while 0x200 stands for a
    // bit that is no mark kind and must come through untouched.
    uint32_t flags = qor::BOM_UTF16LE | qor::BOM_UTF8 | 0x200;
    ASSERT_TRUE(qor::ReadDocumentFile(path.c_str(), text, nullptr, &flags));
    EXPECT_EQ(flags, 0x200u);
}

TEST_F(DocumentFileRead, ReadingNeverTakesAWriteModeFromTheFlags) {
    WriteFile("in.xml", BytesOf("<a/>"));
    WideString text;
    // Opening with either of these modes could empty the file or let it be changed, so the bytes
    // on disk are checked after the read as well as the text. Both mode bits are also gone from
    // the flags when the call returns.
    uint32_t flags = qor::FILE_WRITE | qor::FILE_APPEND;
    ASSERT_TRUE(qor::ReadDocumentFile(WidePath(PathOf("in.xml")).c_str(), text, nullptr, &flags));
    EXPECT_EQ(text, QT("<a/>"));
    EXPECT_EQ(ReadFile("in.xml"), BytesOf("<a/>"));
    EXPECT_EQ(flags, 0u);
}

TEST_F(DocumentFileRead, NamesTheEncodingOfAFileThatHasNoConversionHere) {
    const struct {
        std::string bytes;
        WideString found;
    } rows[] = {
        {"<?xml version=\"1.0\" encoding=\"x-cp20001\"?><a/>", QT("x-cp20001")},
        {"<?xml version=\"1.0\" encoding=\"X-Europa\"?><a/>", QT("X-Europa")},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a/>", QT("")},
        {"<a/>", QT("")},
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"x-cp20001\"?><a/>", QT("")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        WideString path = WriteFile("page.xml", BytesOf(row.bytes));
        // An empty result covers several situations: the declared encoding can be converted,
        // nothing is declared, or a UTF-8 mark overrides the declaration. The missing file below
        // gives the same, so a caller cannot take an empty name as proof that the file was
        // readable.
        EXPECT_EQ(qor::FindEncodingWithoutConversion(path.c_str()), row.found);
    }
    WideString missing = WidePath(PathOf("missing.xml"));
    EXPECT_EQ(qor::FindEncodingWithoutConversion(missing.c_str()), QT(""));
}

TEST_F(DocumentFileRead, FailsOnAMissingPathAndLeavesTheFlags) {
    WideString path = WidePath(PathOf("missing.xml"));
    WideString text = QT("left over");
    qor::ResultLog log = QT("<old/>");
    // The flags start with a mark bit set because a successful read of an unmarked file would
    // clear it. Finding it intact shows that a failed open does not touch the flags, although text
    // and log are replaced.
    uint32_t flags = qor::BOM_UTF8;
    EXPECT_FALSE(qor::ReadDocumentFile(path.c_str(), text, &log, &flags));
    EXPECT_EQ(text, QT(""));
    EXPECT_EQ(log, FileErrorRecord(FILE_NOT_FOUND_CODE));
#if !defined(_WIN32)
    // Spelling the record out in full pins its format independently of the helper used in the line
    // above.
    EXPECT_EQ(log, QT("<file_error msg=\"No such file or directory\" n=\"2\"/>"));
#endif
    EXPECT_EQ(flags, qor::BOM_UTF8);
}

TEST_F(DocumentFileRead, RefusesADirectory) {
    WideString text;
    qor::ResultLog log;
    EXPECT_FALSE(qor::ReadDocumentFile(WidePath(dir).c_str(), text, &log, nullptr));
    EXPECT_EQ(log, FileErrorRecord(qor::platform::SYSTEM_ERROR_NOT_A_FILE));
}

TEST_F(DocumentFileRead, RefusesAFileOfTwoGigabytesBeforeReadingIt) {
    WideString path = WriteFile("huge.xml", {});
    std::error_code error;
    // 0x80000000 is 2147483648, one more than the largest signed 32-bit value. Resizing sets the
    // length without writing the data, and the overload with an error code lets a file system that
    // refuses lead to a skip rather than an exception.
    std::filesystem::resize_file(PathOf("huge.xml"), 0x80000000ull, error);
    if (error) GTEST_SKIP() << "no sparse file here: " << error.message();
    WideString text;
    qor::ResultLog log;
    EXPECT_FALSE(qor::ReadDocumentFile(path.c_str(), text, &log, nullptr));
    EXPECT_EQ(log, FileErrorRecord(qor::platform::SYSTEM_ERROR_FILE_TOO_LARGE));
}

TEST_F(DocumentFileRead, RecordsEachFailedStreamStep) {
    // The count says which call of the step is to fail: read 1 is the probe and read 2 the main
    // read. The expected logs show how far the work had come, since a failed seek leaves no mark
    // record but a failed main read does.
    struct Row {
        qor::platform::StreamStep step;
        int32_t count;
        bool result;
        WideString log;
        const char* note;
    } rows[] = {
        {qor::platform::STREAM_STEP_READ, 1, false, FileErrorRecord(INJECTED_CODE),
         "the probe read"},
        {qor::platform::STREAM_STEP_READ, 2, false,
         QT("<bom/>") + FileErrorRecord(INJECTED_CODE), "the main read"},
        {qor::platform::STREAM_STEP_SEEK, 1, false, FileErrorRecord(INJECTED_CODE),
         "the seek for the length"},
        {qor::platform::STREAM_STEP_CLOSE, 1, true,
         QT("<bom/><read encoding=\"UTF-8\" length=\"4\"/><converted_to encoding=\"UTF-16\" length=\"4\"/>") +
             FileErrorRecord(INJECTED_CODE),
         "the close: recorded, the text is kept"},
    };
    WideString path = WriteFile("in.xml", {0xEF, 0xBB, 0xBF, '<', 'a', '/', '>'});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // The fault is set only after the input file has been written, so it strikes the read
        // under test and not the preparation.
        qor::platform::SetStreamFault(row.step, row.count, INJECTED_CODE);
        WideString text;
        qor::ResultLog log;
        EXPECT_EQ(qor::ReadDocumentFile(path.c_str(), text, &log, nullptr), row.result);
        // The fault setting outlives the call, so it is cleared before anything else opens a
        // stream, including later tests.
        qor::platform::SetStreamFault(qor::platform::STREAM_STEP_NONE, 0, 0);
        EXPECT_EQ(log, row.log);
        // A failed read or seek must leave no partial text. Only the close failure keeps it,
        // because by then the four units after the mark are already converted.
        EXPECT_EQ(text, row.result ? QT("<a/>") : QT(""));
    }
}

}  // namespace
