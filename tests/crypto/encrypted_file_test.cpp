// SPDX-License-Identifier: MIT
// Encrypted files: the form alone as the file's content, written and read
// whole (the element stands in for the serialiser).
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/qor_text.h"
#include "common/scratch_files.h"
#include "common/written_pipe.h"

#include "text_element.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

class EncryptedFile : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Under the build tree: each build directory has its own.
        dir = fs::path(QOR_BINARY_DIR) / "crypto-test-files" / info->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        source.xml = QT("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"\u00E9\"/>\r\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string FormText() {
        char* block = source.GetEncryptedHex(kTestKey, 16);
        std::string text = block == nullptr ? std::string() : block;
        std::free(block);
        return text;
    }

    CTextElement source;
    CTextElement target;
};

TEST_F(EncryptedFile, HoldsTheFormAloneAndLoadsBack) {
    const fs::path file = dir / "tree.hex";
    ASSERT_EQ(1, source.SaveEncryptedFile(WidePath(file).c_str(), kTestKey, 16));
    EXPECT_EQ(FormText(), ReadWholeFile(file));
    EXPECT_EQ(1, target.LoadEncryptedFile(WidePath(file).c_str(), kTestKey, 16));
    EXPECT_EQ(source.xml, target.loaded);
}

TEST_F(EncryptedFile, ReplacesTheContentOfAnExistingFile) {
    const fs::path file = dir / "tree.hex";
    WriteWholeFile(file, std::string(1000, 'Z'));
    ASSERT_EQ(1, source.SaveEncryptedFile(WidePath(file).c_str(), kTestKey, 16));
    EXPECT_EQ(FormText(), ReadWholeFile(file));
}

TEST_F(EncryptedFile, TakesPathsBeyondAscii) {
    const fs::path file = dir / fs::u8path(u8"b\u00E4ume-\u6728.hex");
    ASSERT_EQ(1, source.SaveEncryptedFile(WidePath(file).c_str(), kTestKey, 16));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(1, target.LoadEncryptedFile(WidePath(file).c_str(), kTestKey, 16));
    EXPECT_EQ(source.xml, target.loaded);
}

TEST_F(EncryptedFile, LoadsLowerCaseDigits) {
    std::string hex = FormText();
    for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const fs::path file = dir / "lower.hex";
    WriteWholeFile(file, hex);
    EXPECT_EQ(1, target.LoadEncryptedFile(WidePath(file).c_str(), kTestKey, 16));
    EXPECT_EQ(source.xml, target.loaded);
}

TEST_F(EncryptedFile, RefusesFilesThatHoldNoForm) {
    const std::string form = FormText();
    struct Row {
        std::string content;
        const char* note;
    };
    const Row rows[] = {
        {form.substr(1), "odd length"},
        {form + "\n" + form, "a line break inside the form"},
        {"", "empty"},
        {"\r\n\n", "line breaks alone"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        const fs::path file = dir / "bad.hex";
        WriteWholeFile(file, row.content);
        EXPECT_EQ(0, target.LoadEncryptedFile(WidePath(file).c_str(), kTestKey, 16));
        EXPECT_EQ(0, target.loadCalls);
    }
    EXPECT_EQ(0, target.LoadEncryptedFile(WidePath(dir / "missing.hex").c_str(), kTestKey, 16));
    EXPECT_EQ(0, target.LoadEncryptedFile(WidePath(dir).c_str(), kTestKey, 16));
    EXPECT_EQ(0, target.LoadEncryptedFile(QT(""), kTestKey, 16));
    EXPECT_EQ(0, target.loadCalls);
}

// A file saved by an editor ends in a line break. Whatever the length of
// the text (a CR LF read as a digit pair would be one more byte, which the
// pad turns into text or, at 1 and 15 bytes past a block, into no
// document), it loads; the form in memory keeps its rule for an odd count.
TEST_F(EncryptedFile, LoadsAFileEndingInLineBreaksAtEveryLengthPastABlock) {
    const QorString head = QT("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r a=\"");
    const QorString tail = QT("\"/>\r\n");
    const char* const endings[] = {"\r\n", "\n", "\r", "\r\n\r\n\n"};
    for (size_t residue = 0; residue < 16; ++residue) {
        // The UTF-8 length of the text: head, a value of `residue` more
        // units than a multiple of 16 past it, tail.
        const size_t fixed = head.size() + tail.size();
        source.xml = head + QorString((16 - fixed % 16) % 16 + residue + 16, QT('v')) + tail;
        ASSERT_EQ(source.xml.size() % 16, residue);
        const std::string form = FormText();
        ASSERT_FALSE(form.empty());
        for (const char* ending : endings) {
            SCOPED_TRACE("bytes past a block " + std::to_string(residue) + ", ending of " +
                         std::to_string(std::string(ending).size()));
            const fs::path file = dir / "edited.hex";
            WriteWholeFile(file, form + ending);
            target.loaded.clear();
            EXPECT_EQ(1, target.LoadEncryptedFile(WidePath(file).c_str(), kTestKey, 16));
            EXPECT_EQ(source.xml, target.loaded);
        }
        const int calls = target.loadCalls;
        EXPECT_EQ(0, target.LoadEncryptedHex((form + "\n").c_str(), kTestKey, 16));
        EXPECT_EQ(calls, target.loadCalls);
    }
}

#if !defined(_WIN32)
// A pipe has no size to give: its form is read to the end, in blocks, as
// the writer sends it.
TEST_F(EncryptedFile, LoadsAFormFromAPipe) {
    const QorString small = source.xml;
    const QorString large = QT("<r a=\"") + QorString(100000, QT('v')) + QT("\"/>");
    for (bool named : {false, true}) {
        for (const QorString* xml : {&small, &large}) {
            SCOPED_TRACE(std::string(named ? "named" : "unnamed") + ", " +
                         std::to_string(xml->size()) + " units");
            source.xml = *xml;
            const std::string form = FormText() + "\n";
            fs::remove(dir / "form");
            auto pipe = named ? std::make_unique<CWrittenPipe>((dir / "form").string(), form)
                              : std::make_unique<CWrittenPipe>(form);
            ASSERT_TRUE(pipe->ok());
            target.loaded.clear();
            EXPECT_EQ(1, target.LoadEncryptedFile(WidePath(pipe->path()).c_str(), kTestKey, 16));
            EXPECT_TRUE(target.loaded == *xml);
        }
    }
    CWrittenPipe breaks("\r\n\n");
    const int calls = target.loadCalls;
    EXPECT_EQ(0, target.LoadEncryptedFile(WidePath(breaks.path()).c_str(), kTestKey, 16));
    EXPECT_EQ(calls, target.loadCalls);
}
#endif

TEST_F(EncryptedFile, RefusesFilesOfTwoGigabytesOrMore) {
    // Sparse: no disk space is used, and nothing is read or allocated.
    const fs::path file = dir / "huge.hex";
    WriteWholeFile(file, "");
    fs::resize_file(file, uintmax_t(1) << 31);
    EXPECT_EQ(0, target.LoadEncryptedFile(WidePath(file).c_str(), kTestKey, 16));
    fs::resize_file(file, (uintmax_t(1) << 32) + 2);  // low 32 bits: 2 bytes
    EXPECT_EQ(0, target.LoadEncryptedFile(WidePath(file).c_str(), kTestKey, 16));
    EXPECT_EQ(0, target.loadCalls);
}

TEST_F(EncryptedFile, BadKeyNeitherCreatesNorTouchesTheFile) {
    const fs::path fresh = dir / "fresh.hex";
    const fs::path existing = dir / "existing.hex";
    WriteWholeFile(existing, "KEEP");
    for (uint16_t keyLength : {uint16_t(15), uint16_t(17), uint16_t(32)}) {
        SCOPED_TRACE(keyLength);
        EXPECT_EQ(0, source.SaveEncryptedFile(WidePath(fresh).c_str(), kTestKey, keyLength));
        EXPECT_EQ(0, source.SaveEncryptedFile(WidePath(existing).c_str(), kTestKey, keyLength));
    }
    EXPECT_EQ(0, source.SaveEncryptedFile(WidePath(fresh).c_str(), nullptr, 16));
    EXPECT_FALSE(fs::exists(fresh));
    EXPECT_EQ("KEEP", ReadWholeFile(existing));
}

TEST_F(EncryptedFile, ReportsAFileThatCannotBeCreated) {
    EXPECT_EQ(0, source.SaveEncryptedFile(WidePath(dir / "no" / "such.hex").c_str(), kTestKey, 16));
    EXPECT_EQ(0, source.SaveEncryptedFile(WidePath(dir).c_str(), kTestKey, 16));
}

}  // namespace
}  // namespace qor
