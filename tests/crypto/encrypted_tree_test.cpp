// SPDX-License-Identifier: MIT
// Element trees through the encrypted form, as a host uses it: the public
// interface over the library's own serialiser and loader.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <cryptopp/aes.h>
#include <cryptopp/modes.h>
#include <gtest/gtest.h>

#include "common/element_holder.h"
#include "common/qor_text.h"
#include "common/scratch_files.h"

#include "QorXmlObj.h"
#include "crypto/block_cipher.h"

namespace {

const unsigned char kKey[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
// Differs from kKey in the first byte alone, so a load with it tries a near miss of the right key.
const unsigned char kOtherKey[16] = {0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                     0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

using Element = qor::CNewElement;

// free takes null as well, so a Form may hold the null of a failed call. The destructor also runs
// when an ASSERT ends the test early.
struct Form {
    char* block;
    ~Form() { std::free(block); }
};

// A root "settings" with a non-ASCII value, an escaped one and nested children.
void Fill(IQorXMLObject* root) {
    root->SetName(QT("settings"));
    root->SetAttribute(QT("owner"), QT("J\u00FCrgen \u6F22\u5B57"));
    root->SetAttribute(QT("note"), QT("a < b & \"c\""));
    IQorXMLObject* server = CreateQorXmlObjInstance();
    server->SetName(QT("server"));
    server->SetAttributeInt(QT("port"), 8443);
    IQorXMLObject* path = CreateQorXmlObjInstance();
    path->SetName(QT("path"));
    path->SetAttribute(QT("value"), QT("/srv/data"));
    server->AddChild(path);
    // Released once added: the creator gives up its own reference, and the child lives on by the
    // one its parent holds. The same goes for server below.
    path->Release();
    root->AddChild(server);
    server->Release();
}

TEST(EncryptedTree, HexFormLoadsBackIntoTheSameTree) {
    Element source;
    Fill(source.get());
    Form form{source->GetEncryptedHex(kKey, 16)};
    ASSERT_NE(nullptr, form.block);
    Element target;
    ASSERT_EQ(1, target->LoadEncryptedHex(form.block, kKey, 16));
    EXPECT_EQ(source->GetXmlString(), target->GetXmlString());
    EXPECT_EQ(1, target->IsEqual(source.get()));
}

TEST(EncryptedTree, SavedFileLoadsBackIntoTheSameTree) {
    const auto dir = std::filesystem::path(QOR_BINARY_DIR) / "crypto-test-files";
    std::filesystem::create_directories(dir);
    const auto file = dir / "saved-tree.hex";
    const QorString path = WidePath(file);
    Element source;
    Fill(source.get());
    ASSERT_EQ(1, source->SaveEncryptedFile(path.c_str(), kKey, 16));
    Element target;
    EXPECT_EQ(1, target->LoadEncryptedFile(path.c_str(), kKey, 16));
    EXPECT_EQ(source->GetXmlString(), target->GetXmlString());
    // Only the file goes. The folder stays, since other crypto tests keep folders of their own in
    // it.
    std::filesystem::remove(file);
}

TEST(EncryptedTree, FailedLoadsLeaveTheTreeAsItWas) {
    Element source;
    Fill(source.get());
    Form form{source->GetEncryptedHex(kKey, 16)};
    ASSERT_NE(nullptr, form.block);
    Element target;
    target->SetName(QT("kept"));
    target->SetAttribute(QT("k"), QT("v"));
    const QorString before = target->GetXmlString();
    std::string lower = form.block;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    // Four ways to fail: another key, a key length of 15, an odd number of digits and no digits.
    // The text is compared once after them, so damage left by any of them shows.
    EXPECT_EQ(0, target->LoadEncryptedHex(form.block, kOtherKey, 16));
    EXPECT_EQ(0, target->LoadEncryptedHex(form.block, kKey, 15));
    EXPECT_EQ(0, target->LoadEncryptedHex(lower.substr(1).c_str(), kKey, 16));
    EXPECT_EQ(0, target->LoadEncryptedHex("", kKey, 16));
    EXPECT_EQ(before, target->GetXmlString());
    // The same target then loads, now from small letters: the failed calls left it usable, and
    // "kept" with its attribute gives way to the source's tree.
    EXPECT_EQ(1, target->LoadEncryptedHex(lower.c_str(), kKey, 16));
    EXPECT_EQ(source->GetXmlString(), target->GetXmlString());
}

// The whole-block part of a tree's form is AES-128-ECB of its UTF-8 text,
// the tail that text XORed with tailPad: for trees whose text is 16k bytes
// (no pad byte used) and 16k + 5 bytes (the first five).
TEST(EncryptedTree, FormIsAesEcbOfTheSerialisedText) {
    for (size_t tail : {size_t(0), size_t(5)}) {
        SCOPED_TRACE(tail);
        Element tree;
        QorString text;
        QorString name = QT("n");
        // Grows the name by one n per try until the text length has the wanted remainder. While
        // the name stands once in the text, each n adds one unit, so 16 tries meet every remainder
        // from 0 to 15.
        for (int grow = 0; grow < 16; ++grow, name += QT('n')) {
            tree->SetName(name.c_str());
            text = tree->GetXmlString();
            if (text.size() % 16 == tail) break;
        }
        // Fails if the loop ran out without a match, instead of going on with another tail length.
        ASSERT_EQ(tail, text.size() % 16);
        std::vector<unsigned char> expected;
        for (QorChar unit : text) {
            ASSERT_LT(unit, 0x80);  // ASCII: its UTF-8 is the units themselves
            expected.push_back(static_cast<unsigned char>(unit));
        }
        const size_t whole = expected.size() - tail;
        CryptoPP::ECB_Mode<CryptoPP::AES>::Encryption direct;
        direct.SetKey(kKey, sizeof(kKey));
        // Enciphers in place and leaves the tail as plain text for the next loop. With a tail of
        // 5, the bytes from whole to whole + 4 meet tailPad[0] to tailPad[4]; with a tail of 0
        // that loop does nothing.
        direct.ProcessData(expected.data(), expected.data(), whole);
        for (size_t i = 0; i < tail; ++i) expected[whole + i] ^= qor::tailPad[i];
        std::string hex;
        for (unsigned char b : expected) {
            hex += "0123456789ABCDEF"[b >> 4];
            hex += "0123456789ABCDEF"[b & 15];
        }
        Form form{tree->GetEncryptedHex(kKey, 16)};
        ASSERT_NE(nullptr, form.block);
        // Compares contents and not pointers, as hex is a std::string; the block is read up to its
        // first zero byte.
        EXPECT_EQ(hex, form.block);
    }
}

}  // namespace
