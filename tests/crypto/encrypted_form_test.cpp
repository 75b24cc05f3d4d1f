// SPDX-License-Identifier: MIT
// The encrypted hex form in memory, checked against Crypto++ driven directly
// on texts of chosen lengths (the element stands in for the serialiser).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <gtest/gtest.h>

#include "common/qor_text.h"

#include "crypto/block_cipher.h"
#include "text_element.h"

namespace qor {
namespace {

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// A serialised-looking text of exactly `bytes` UTF-8 bytes with multi-byte
// characters in it, as UTF-16 and as UTF-8.
struct Sample {
    QorString text;
    std::string utf8;
};

// Both strings grow side by side. The declaration (38 bytes) and the element (14 bytes, 11 units)
// come first, so 52 bytes is the least a sample has: a request for 40 gives 52. Above that, x
// fills up at one byte and one unit each, 12 of them for 64.
Sample MakeSample(size_t bytes) {
    Sample sample;
    for (const char* c = kDeclaration; *c != 0; ++c) sample.text += QorChar(*c);
    sample.utf8 = kDeclaration;
    sample.text += QT("<r v=\"\u00E9\u20AC\"/>");  // e-acute: 2 bytes, euro sign: 3
    sample.utf8 += "<r v=\"\xC3\xA9\xE2\x82\xAC\"/>";
    while (sample.utf8.size() < bytes) {
        sample.text += QT('x');
        sample.utf8 += 'x';
    }
    return sample;
}

// The form by its definition: AES-128-ECB over the whole blocks, the tail
// XORed with tailPad, every byte as two upper-case hex digits.
std::string ExpectedForm(const std::string& utf8, const unsigned char* key) {
    std::vector<unsigned char> bytes(utf8.begin(), utf8.end());
    const size_t whole = bytes.size() - bytes.size() % 16;
    CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption direct;
    direct.SetKey(key, 16);
    // Works in place on the whole blocks alone. For 69 bytes that is the first 64, and the last 5
    // meet tailPad[0] to tailPad[4] in the loop after it.
    direct.ProcessData(bytes.data(), bytes.data(), whole);
    for (size_t i = whole; i < bytes.size(); ++i) bytes[i] ^= tailPad[i - whole];
    std::string hex;
    for (unsigned char b : bytes) {
        hex += "0123456789ABCDEF"[b >> 4];
        hex += "0123456789ABCDEF"[b & 15];
    }
    return hex;
}

// A block from GetEncryptedHex, freed as a host frees it.
struct Form {
    // Freed when the Form goes out of scope, also after a failed ASSERT. free does nothing with
    // null, so a refused call needs no special case. A Form must not be copied, or the same block
    // would be freed twice.
    char* block;
    explicit Form(char* b) : block(b) {}
    ~Form() { std::free(block); }
    std::string Text() const { return block == nullptr ? std::string() : block; }
};

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

TEST(EncryptedForm, IsAesEcbOfTheUtf8TextWithThePaddedTail) {
    // 64 and 80 use no pad byte; 69 uses the first 5; 79 all but one.
    for (size_t length : {size_t(64), size_t(69), size_t(79), size_t(80), size_t(1029)}) {
        SCOPED_TRACE(length);
        CTextElement element;
        const Sample sample = MakeSample(length);
        ASSERT_EQ(length, sample.utf8.size());
        element.xml = sample.text;
        Form form(GetEncryptedHex(&element, kTestKey, 16));
        ASSERT_NE(nullptr, form.block);
        const std::string hex = form.Text();
        EXPECT_EQ(ExpectedForm(sample.utf8, kTestKey), hex);
        // 2n digits, then two zero bytes.
        EXPECT_EQ(2 * length, hex.size());
        // Text() stops at the first zero byte, so the size check above proves only that one; this
        // looks at the second. For 69 bytes the digits fill 0 to 137 and the zeros are at 138 and
        // 139.
        EXPECT_EQ(0, form.block[2 * length + 1]);
        EXPECT_EQ(std::string::npos, hex.find_first_not_of("0123456789ABCDEF"));
    }
}

TEST(EncryptedForm, IsTheSameForTheSameTextAndSharesWholeBlockPrefixes) {
    CTextElement element;
    // 70 bytes are 4 blocks and a 6-byte tail. The change from x to y below falls on the last
    // byte, in the tail, so no whole block is touched.
    element.xml = MakeSample(70).text;
    Form first(GetEncryptedHex(&element, kTestKey, 16));
    Form second(GetEncryptedHex(&element, kTestKey, 16));
    ASSERT_NE(nullptr, first.block);
    EXPECT_EQ(first.Text(), second.Text());

    // The first 64 bytes agree, so the first 4 blocks (128 digits) do.
    element.xml.back() = QT('y');
    Form changed(GetEncryptedHex(&element, kTestKey, 16));
    ASSERT_NE(nullptr, changed.block);
    EXPECT_EQ(first.Text().substr(0, 128), changed.Text().substr(0, 128));
    EXPECT_NE(first.Text(), changed.Text());
}

TEST(EncryptedForm, LoadsBackTheTextInEitherLetterCase) {
    for (size_t length : {size_t(64), size_t(69)}) {
        SCOPED_TRACE(length);
        CTextElement source;
        source.xml = MakeSample(length).text;
        Form form(GetEncryptedHex(&source, kTestKey, 16));
        ASSERT_NE(nullptr, form.block);
        // Forms are made in capitals, so the lowered copy is what brings small digits in. Each
        // pass has a target of its own, so a text loaded by the first cannot make the second pass.
        for (const std::string& hex : {form.Text(), Lower(form.Text())}) {
            CTextElement target;
            EXPECT_EQ(1, LoadEncryptedHex(&target, hex.c_str(), kTestKey, 16));
            EXPECT_EQ(source.xml, target.loaded);
        }
    }
}

TEST(EncryptedForm, PassesOnTheResultOfLoadXml) {
    CTextElement source;
    source.xml = MakeSample(40).text;
    Form form(GetEncryptedHex(&source, kTestKey, 16));
    ASSERT_NE(nullptr, form.block);
    CTextElement target;
    target.loadResult = 0;
    EXPECT_EQ(0, LoadEncryptedHex(&target, form.block, kTestKey, 16));
    // One call shows that the 0 came from LoadXml and not from a check ahead of it.
    EXPECT_EQ(1, target.loadCalls);
}

TEST(EncryptedForm, RefusesKeysThatAreNotSixteenBytes) {
    CTextElement source;
    source.xml = MakeSample(40).text;
    // Made with the proper key, so the form is good and each refused load below can only be due to
    // the key arguments.
    Form good(GetEncryptedHex(&source, kTestKey, 16));
    ASSERT_NE(nullptr, good.block);
    struct Row {
        const unsigned char* key;
        uint16_t keyLength;
        const char* note;
    };
    const Row rows[] = {
        {kTestKey, 15, "15 bytes"},   {kTestKey, 17, "17 bytes"},
        {kTestKey, 32, "32 bytes"},   {kTestKey, 0, "empty"},
        {kTestKey, 65535, "65535"},   {nullptr, 16, "null key"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        Form form(GetEncryptedHex(&source, row.key, row.keyLength));
        EXPECT_EQ(nullptr, form.block);
        CTextElement target;
        EXPECT_EQ(0, LoadEncryptedHex(&target, good.block, row.key, row.keyLength));
        EXPECT_EQ(0, target.loadCalls);
    }
}

TEST(EncryptedForm, RefusesTextsThatAreNotAForm) {
    CTextElement source;
    source.xml = MakeSample(40).text;
    Form good(GetEncryptedHex(&source, kTestKey, 16));
    ASSERT_NE(nullptr, good.block);
    const std::string form = good.Text();
    struct Row {
        std::string hex;
        int expectedLoadCalls;
        const char* note;
    };
    // The form has 104 digits (52 bytes), so the first two rows have 103 and 105. An empty text
    // has an even count, 0, so it passes that rule and gets as far as LoadXml; the load count
    // tells the two kinds of refusal apart.
    const Row rows[] = {
        {form.substr(0, form.size() - 1), 0, "odd length"},
        {form + "\n", 0, "a trailing line feed makes it odd"},
        {"", 1, "empty: reaches LoadXml as an empty text"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        CTextElement target;
        EXPECT_EQ(0, LoadEncryptedHex(&target, row.hex.c_str(), kTestKey, 16));
        EXPECT_EQ(row.expectedLoadCalls, target.loadCalls);
    }
    CTextElement target;
    EXPECT_EQ(0, LoadEncryptedHex(&target, nullptr, kTestKey, 16));
}

TEST(EncryptedForm, AnotherKeyYieldsOtherBytes) {
    CTextElement source;
    source.xml = MakeSample(69).text;
    Form form(GetEncryptedHex(&source, kTestKey, 16));
    ASSERT_NE(nullptr, form.block);
    CTextElement target;
    // kTestKey + 1 is the same array read one byte on, so it must hold at least 17 bytes. The
    // result is left unchecked: what counts is that the text does not come back.
    LoadEncryptedHex(&target, form.block, kTestKey + 1, 16);
    EXPECT_NE(source.xml, target.loaded);
}

// source.xml is left empty. Making a form gives null here, whereas loading an empty form goes on
// to LoadXml.
TEST(EncryptedForm, MakesNoFormOfAnEmptyText) {
    CTextElement source;
    Form form(GetEncryptedHex(&source, kTestKey, 16));
    EXPECT_EQ(nullptr, form.block);
}

}  // namespace
}  // namespace qor
