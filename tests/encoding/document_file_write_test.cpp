// SPDX-License-Identifier: MIT
// Writing document files: the encoding chosen, the bytes written and the
// exact records of each step.
#include <gtest/gtest.h>

#include "common/qor_text.h"

#include "encoding/byte_order_marks.h"
#include "encoding/temp_files.h"
#include "encoding/text_file.h"
#include "engine/xml_doc.h"
#include "platform/code_page_availability.h"
#include "platform/files/file_stream.h"
#include "runtime/number_text.h"

namespace {

using qor::WideString;

// Documents are written through qor::WriteDocumentFile, and the bytes on disk, the log, the result
// and the caller's flags are compared with exact expectations. A mark flag decides the encoding
// first, then the declaration in the text, and without either the file is UTF-8. The tests go on
// to wide units, a read and rewrite that must give identical bytes, appending, and failures at the
// open, the write and the close. Paths are reused between rows, so each row relies on the write
// replacing what an earlier one left.
struct WriteCase {
    WideString text;
    uint32_t flags;
    bool result;
    Bytes bytes;
    WideString log;
    const char* note;
};

// The macro expands to adjacent string literals, so the name must itself be a literal. That lets
// one declaration serve both as wide text inside QT and as narrow bytes.
#define DECLARED(name) "<?xml version=\"1.0\" encoding=\"" name "\"?>"

// The head is ASCII text and the tail raw bytes, so a row can state the code page's own bytes,
// such as 93 FA, as numbers.
Bytes Prefixed(const std::string& head, const Bytes& tail) {
    Bytes all = BytesOf(head);
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

using DocumentFileWrite = TempFiles;

TEST_F(DocumentFileWrite, WritesEachEncodingWithItsRecords) {
    // Lengths count units of the encoding named in the same record. The Shift_JIS document has 42
    // characters of declaration and 8 of element, so 50 units go in; U+65E5 takes two bytes, so 51
    // come out. In the windows-1252 row U+4E00 becomes a single '?', which keeps both counts at 54
    // and adds the loss record.
    const WriteCase cases[] = {
        {QT("abc"), 0, true, {'a', 'b', 'c'},
         QT("<converted_from encoding=\"UTF-16\" length=\"3\"/><write encoding=\"UTF-8\" length=\"3\"/>"),
         "no declaration and no mark: UTF-8"},
        {QT("abc"), qor::BOM_UTF8, true, {0xEF, 0xBB, 0xBF, 'a', 'b', 'c'},
         QT("<bom/><converted_from encoding=\"UTF-16\" length=\"3\"/><write encoding=\"UTF-8\" length=\"3\"/>"),
         "the UTF-8 mark"},
        {QT("<a"), qor::BOM_UTF16LE, true, {0xFF, 0xFE, '<', 0, 'a', 0},
         QT("<bom/><write encoding=\"UTF-16LE\" length=\"2\"/>"), "the UTF-16LE mark"},
        {QT("<a"), qor::BOM_UTF16BE, true, {0xFE, 0xFF, 0, '<', 0, 'a'},
         QT("<bom/><endian_swap/><write encoding=\"UTF-16BE\" length=\"2\"/>"), "the UTF-16BE mark"},
        {QT(""), 0, true, {}, QT("<write encoding=\"\" length=\"0\"/>"), "an empty document"},
        {QT(""), qor::BOM_UTF8, true, {0xEF, 0xBB, 0xBF},
         QT("<bom/><write encoding=\"UTF-8\" length=\"0\"/>"), "an empty document with a mark"},
        {QT(DECLARED("windows-1252") "<a>\u00E9\u4E00</a>"), 0, true,
         Prefixed(DECLARED("windows-1252") "<a>", {0xE9, '?', '<', '/', 'a', '>'}),
         QT("<converted_from encoding=\"UTF-16\" length=\"54\"/><conversion_loss/>"
            "<write encoding=\"windows-1252\" length=\"54\"/>"),
         "a character the code page lacks"},
        {QT(DECLARED("Shift_JIS") "<a>\u65E5</a>"), 0, true,
         Prefixed(DECLARED("Shift_JIS") "<a>", {0x93, 0xFA, '<', '/', 'a', '>'}),
         QT("<converted_from encoding=\"UTF-16\" length=\"50\"/><write encoding=\"Shift_JIS\" length=\"51\"/>"),
         "a double-byte code page"},
        {QT(DECLARED("cp853") "<a/>"), 0, false, {},
         QT("<converted_from encoding=\"UTF-16\" length=\"42\"/>") +
             FileErrorRecord(qor::platform::SYSTEM_ERROR_INVALID_PARAMETER),
         "a code page the system lacks gives no bytes, and no bytes fail"},
        {QT("<a/>"), qor::BOM_UTF8 | qor::BOM_UTF16BE, true, {0xEF, 0xBB, 0xBF, '<', 'a', '/', '>'},
         QT("<bom/><converted_from encoding=\"UTF-16\" length=\"4\"/><write encoding=\"UTF-8\" length=\"4\"/>"),
         "of two mark kinds the first row decides everything"},
    };
    for (const WriteCase& row : cases) {
        SCOPED_TRACE(row.note);
        // A failed write leaves no file where there was none.
        std::filesystem::remove(PathOf("out.xml"));
        WideString path = WidePath(PathOf("out.xml"));
        WideString text = row.text;
        qor::ResultLog log = QT("<old/>");
        uint32_t flags = row.flags;
        EXPECT_EQ(qor::WriteDocumentFile(path.c_str(), text, &log, &flags), row.result);
        EXPECT_EQ(ReadFile("out.xml"), row.bytes);
        EXPECT_EQ(log, row.log);
        EXPECT_EQ(flags, row.flags);
        // The big-endian row needs its units swapped on the way out. This check makes sure the
        // swap never shows in the caller's text.
        EXPECT_EQ(text, row.text);
    }
}

TEST_F(DocumentFileWrite, WritesUtf16AndUtf32DeclaredDocumentsInTheirOwnUnits) {
    // Without a mark the declaration decides, and its units are as wide as
    // it says; "write" counts them.
    struct Row {
        std::string name;
        Bytes tail;  // the bytes of "<a/>" after the declaration
        size_t unitBytes;
    } rows[] = {
        {"UTF-16", {'<', 0, 'a', 0, '/', 0, '>', 0}, 2},
        {"UTF-16BE", {0, '<', 0, 'a', 0, '/', 0, '>'}, 2},
        {"utf-32", {'<', 0, 0, 0, 'a', 0, 0, 0, '/', 0, 0, 0, '>', 0, 0, 0}, 4},
        {"UTF-32", {'<', 0, 0, 0, 'a', 0, 0, 0, '/', 0, 0, 0, '>', 0, 0, 0}, 4},
        {"utf-32be", {0, 0, 0, '<', 0, 0, 0, 'a', 0, 0, 0, '/', 0, 0, 0, '>'}, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string narrow = "<?xml version=\"1.0\" encoding=\"" + row.name + "\"?><a/>";
        WideString text(narrow.begin(), narrow.end());
        // One length serves both records because the text is pure ASCII: each character is one
        // unit in UTF-16 and one in the target, however wide that unit is.
        WideString length = WideString(QT("length=\"")) + qor::FormatDecimal(static_cast<int64_t>(text.size()));
        WideString name(row.name.begin(), row.name.end());
        qor::ResultLog log;
        WideString path = WidePath(PathOf("out.xml"));
        ASSERT_TRUE(qor::WriteDocumentFile(path.c_str(), text, &log, nullptr));
        Bytes bytes = ReadFile("out.xml");
        // The exact size also proves that no mark was written. For "UTF-16" the text has 43 units
        // and so 86 bytes; a mark would make it 88.
        ASSERT_EQ(bytes.size(), text.size() * row.unitBytes);
        // Size alone cannot show byte order, so the last four characters are compared byte by
        // byte. The upper-case and lower-case UTF-32 names both give little-endian units.
        EXPECT_EQ(Bytes(bytes.end() - static_cast<std::ptrdiff_t>(row.tail.size()), bytes.end()), row.tail);
        EXPECT_EQ(log, QT("<converted_from encoding=\"UTF-16\" ") + length + QT("\"/><write encoding=\"") +
                           name + QT("\" ") + length + QT("\"/>"));
    }
}

// The file holds what the write pass converted, never the unwritten block
// of a count that the write did not reach.
TEST_F(DocumentFileWrite, WritesAnIsciiDocumentOfManySupplementaryCharactersWhole) {
    if (!qor::test::IsCodePageAvailable(57005)) GTEST_SKIP() << "the system lacks ISCII";
    WideString text = QT(DECLARED("x-iscii-te") "<a>");
    // Each U+1F600 is a surrogate pair, two UTF-16 units, and each half comes out as its own '?'.
    // That is why 513 characters are expected as 1026 question marks.
    for (int i = 0; i < 513; ++i) text += QT("\U0001F600");
    text += QT("</a>");
    WideString path = WidePath(PathOf("out.xml"));
    ASSERT_TRUE(qor::WriteDocumentFile(path.c_str(), text, nullptr, nullptr));
    Bytes expected = BytesOf(DECLARED("x-iscii-te") "<a>" + std::string(1026, '?') + "</a>");
    EXPECT_EQ(ReadFile("out.xml"), expected);
}

TEST_F(DocumentFileWrite, WritesTheMarkAndUnitsAReadFoundBack) {
    for (uint32_t mark : {qor::BOM_UTF8, qor::BOM_UTF16LE, qor::BOM_UTF16BE}) {
        SCOPED_TRACE(mark);
        // The two characters outside ASCII take two and three bytes in UTF-8 but one unit each in
        // UTF-16, so a mix-up of encodings would change the text.
        WideString original = QT("<a b=\"\u00E9\u65E5\"/>");
        uint32_t flags = mark;
        WideString path = WidePath(PathOf("first.xml"));
        ASSERT_TRUE(qor::WriteDocumentFile(path.c_str(), original, nullptr, &flags));
        Bytes first = ReadFile("first.xml");
        WideString text;
        // Starting from zero means that any mark bit seen afterwards was found by the read. The
        // same variable then steers the second write, which must reproduce the first file byte for
        // byte.
        uint32_t found = 0;
        ASSERT_TRUE(qor::ReadDocumentFile(path.c_str(), text, nullptr, &found));
        EXPECT_EQ(found, mark);
        EXPECT_EQ(text, original);
        WideString again = WidePath(PathOf("second.xml"));
        ASSERT_TRUE(qor::WriteDocumentFile(again.c_str(), text, nullptr, &found));
        EXPECT_EQ(ReadFile("second.xml"), first);
    }
}

TEST_F(DocumentFileWrite, AppendsWithoutAMarkToAFileThatHasText) {
    WideString path = WriteFile("log.xml", BytesOf("<a/>"));
    qor::ResultLog log;
    // The mark is asked for, yet a mark in the middle of the file would become part of its text,
    // so neither the bytes nor the log may show one. Afterwards the append bit is gone from the
    // flags and the mark bit remains.
    uint32_t flags = qor::BOM_UTF8 | qor::FILE_APPEND;
    ASSERT_TRUE(qor::WriteDocumentFile(path.c_str(), QT("<b/>"), &log, &flags));
    EXPECT_EQ(ReadFile("log.xml"), BytesOf("<a/><b/>"));
    EXPECT_EQ(log, QT("<converted_from encoding=\"UTF-16\" length=\"4\"/><write encoding=\"UTF-8\" length=\"4\"/>"));
    EXPECT_EQ(flags, qor::BOM_UTF8);
}

TEST_F(DocumentFileWrite, FailsWhereAStepFails) {
    WideString missingDir = WidePath(PathOf("no-such-dir/out.xml"));
    qor::ResultLog log;
    uint32_t flags = qor::BOM_UTF8;
    EXPECT_FALSE(qor::WriteDocumentFile(missingDir.c_str(), QT("<a/>"), &log, &flags));
    // The open fails before any mark or conversion is recorded, so the error stands alone in the
    // log.
    EXPECT_EQ(log, FileErrorRecord(PATH_NOT_FOUND_CODE));
    EXPECT_EQ(flags, qor::BOM_UTF8);

    // The first call of the step is always the one that fails, so the flags choose what it hits:
    // with a mark flag the first write is the mark, and without one it is the converted block.
    struct Row {
        qor::platform::StreamStep step;
        uint32_t flags;
        WideString log;
        const char* note;
    } rows[] = {
        {qor::platform::STREAM_STEP_WRITE, qor::BOM_UTF8, FileErrorRecord(INJECTED_CODE),
         "the mark"},
        {qor::platform::STREAM_STEP_WRITE, 0,
         QT("<converted_from encoding=\"UTF-16\" length=\"4\"/>") + FileErrorRecord(INJECTED_CODE),
         "the block"},
        {qor::platform::STREAM_STEP_CLOSE, 0,
         QT("<converted_from encoding=\"UTF-16\" length=\"4\"/><write encoding=\"UTF-8\" length=\"4\"/>") +
             FileErrorRecord(INJECTED_CODE),
         "the close, which is where buffered bytes reach the file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        WideString path = WidePath(PathOf("out.xml"));
        qor::platform::SetStreamFault(row.step, 1, INJECTED_CODE);
        uint32_t rowFlags = row.flags;
        // A failed close makes the write fail even though the write record is already logged,
        // whereas a read with a failed close still succeeds.
        EXPECT_FALSE(qor::WriteDocumentFile(path.c_str(), QT("<a/>"), &log, &rowFlags));
        qor::platform::SetStreamFault(qor::platform::STREAM_STEP_NONE, 0, 0);
        // The log is shared by all rows and is not cleared between them, so the exact match
        // depends on each call starting it anew.
        EXPECT_EQ(log, row.log);
    }
}

}  // namespace
