// SPDX-License-Identifier: MIT
// Encrypted input made to break the reader: characters that are no hex
// digits, texts too long for the form's 32-bit lengths, keys of no use.
// Each gives 0 or null, and the element stays as it was.
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "common/huge_text.h"
#include "common/qor_text.h"
#include "common/scratch_files.h"

#include "QorXmlObj.h"
#include "text_element.h"

namespace qor {
namespace {

namespace fs = std::filesystem;

class HostileInput : public ::testing::Test {
protected:
    void SetUp() override {
        element = CreateQorXmlObjInstance();
        ASSERT_EQ(1, element->LoadXml(QT("<kept k=\"v\"><child/></kept>")));
        before = element->GetXmlString();
    }
    void TearDown() override {
        EXPECT_EQ(before, element->GetXmlString()) << "the element must stay as it was";
        element->Release();
    }

    IQorXMLObject* element = nullptr;
    QorString before;
};

std::string Repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

TEST_F(HostileInput, CharactersThatAreNoHexDigitsLoadNothing) {
    // Every pair without a leading digit reads as the byte 0, so these are
    // all-zero cipher blocks: their plain bytes are no document.
    struct Row {
        std::string hex;
        const char* note;
    } rows[] = {
        {Repeated("GG", 64), "letters beyond F"},
        {Repeated("\xFF\xFE\x80\x7F", 32), "bytes beyond ASCII and control bytes"},
        {Repeated("<>", 64), "mark-up"},
        {Repeated("\t\r", 8) + Repeated("zz", 56), "white space and then letters"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(0, element->LoadEncryptedHex(row.hex.c_str(), kTestKey, 16));
    }
}

TEST_F(HostileInput, ALongTextOfDigitsDecryptsToNothingThatLoads) {
    const std::string hex(size_t(16) << 20, '0');  // 8 MiB of zero cipher bytes
    EXPECT_EQ(0, element->LoadEncryptedHex(hex.c_str(), kTestKey, 16));
}

TEST_F(HostileInput, ATextBeyond32BitLengthsIsRefusedBeforeItIsRead) {
    // 2^31 + 2 digits: the form's lengths are signed 32-bit numbers.
    CRepeatedText<char> hex((size_t(1) << 31) + 2, '0');
    if (hex.Data() == nullptr) GTEST_SKIP() << "no way to map a huge text here";
    CTextElement target;
    EXPECT_EQ(0, target.LoadEncryptedHex(hex.Data(), kTestKey, 16));
    EXPECT_EQ(0, target.loadCalls);
    EXPECT_EQ(0, element->LoadEncryptedHex(hex.Data(), kTestKey, 16));
}

TEST_F(HostileInput, KeysOfAnyOtherLengthWorkNowhere) {
    char* good = element->GetEncryptedHex(kTestKey, 16);
    ASSERT_NE(nullptr, good);
    const std::string form = good;
    std::free(good);
    const fs::path dir = MakeScratchFolder("qor-hostile");
    WriteWholeFile(dir / "good.hex", form);
    const QorString goodPath = WidePath(dir / "good.hex");
    const QorString freshPath = WidePath(dir / "fresh.hex");
    struct Row {
        const unsigned char* key;
        uint16_t keyLength;
        const char* note;
    } rows[] = {
        {kTestKey, 0, "no key bytes"},
        {kTestKey, 65535, "the largest length, far beyond the key"},
        {kTestKey, 32, "an AES-256 key"},
        {nullptr, 16, "no key"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        char* hex = element->GetEncryptedHex(row.key, row.keyLength);
        EXPECT_EQ(nullptr, hex);
        std::free(hex);
        EXPECT_EQ(0, element->LoadEncryptedHex(form.c_str(), row.key, row.keyLength));
        EXPECT_EQ(0, element->LoadEncryptedFile(goodPath.c_str(), row.key, row.keyLength));
        EXPECT_EQ(0, element->SaveEncryptedFile(freshPath.c_str(), row.key, row.keyLength));
        EXPECT_FALSE(fs::exists(dir / "fresh.hex"));
    }
    fs::remove_all(dir);
}

TEST_F(HostileInput, AFileOfBinaryBytesLoadsNothing) {
    const fs::path dir = MakeScratchFolder("qor-hostile");
    std::string bytes;
    std::mt19937 random(7);
    for (int i = 0; i < 4096; ++i) bytes += static_cast<char>(random() & 0xFF);
    bytes[100] = '\0';  // the text ends there for the reader
    WriteWholeFile(dir / "binary.hex", bytes);
    EXPECT_EQ(0, element->LoadEncryptedFile(WidePath(dir / "binary.hex").c_str(), kTestKey, 16));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qor
