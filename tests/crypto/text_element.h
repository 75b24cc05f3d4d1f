// SPDX-License-Identifier: MIT
// An element that stands in for the serialiser: GetXmlString returns a text
// the test sets, LoadXml records what it was given. Its encrypted operations
// delegate to element/tree_encrypted as the library's element does, so the form and the
// files can be checked byte by byte for any text.
#pragma once

#include <string>

#include "common/host_element.h"
#include "element/tree_encrypted.h"

namespace qor {

class CTextElement final : public CHostElement {
public:
    QorString xml;          // what GetXmlString returns
    QorString loaded;       // the last text LoadXml was given
    int loadCalls = 0;
    int32_t loadResult = 1;  // LoadXml's result for a non-empty text

    void AddRef() override {}
    void Release() override {}
    int32_t LoadXml(const QorChar* text) override {
        ++loadCalls;
        loaded = text;
        return loaded.empty() ? 0 : loadResult;
    }
    int32_t LoadEncryptedHex(const char* hex, const unsigned char* key,
                             uint16_t keyLength) override {
        return ::qor::LoadEncryptedHex(this, hex, key, keyLength);
    }
    char* GetEncryptedHex(const unsigned char* key, uint16_t keyLength) override {
        return ::qor::GetEncryptedHex(this, key, keyLength);
    }
    int32_t LoadEncryptedFile(const QorChar* path, const unsigned char* key,
                              uint16_t keyLength) override {
        return ::qor::LoadEncryptedFile(this, path, key, keyLength);
    }
    int32_t SaveEncryptedFile(const QorChar* path, const unsigned char* key,
                              uint16_t keyLength) override {
        return ::qor::SaveEncryptedFile(this, path, key, keyLength);
    }
    QorString GetXmlString() override { return xml; }
};

// The 16-byte key the tests use, and others of wrong lengths.
inline const unsigned char kTestKey[32] = {
    0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6, 0xab, 0xf7, 0x15, 0x88,
    0x09, 0xcf, 0x4f, 0x3c, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87,
    0x98, 0xa9, 0xba, 0xcb, 0xdc, 0xed, 0xfe, 0x0f,
};

}  // namespace qor
