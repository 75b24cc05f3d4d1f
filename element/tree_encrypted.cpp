// SPDX-License-Identifier: MIT
// Every buffer that holds the plain text (the serialised UTF-16 text, its
// UTF-8 bytes, the decrypted bytes and the decrypted UTF-16 text) is wiped
// before it is freed, so the library keeps no plain text beyond the call.
// The cipher text and the hex digits need no wiping.
#include "element/tree_encrypted.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "crypto/encrypted_file.h"
#include "crypto/encrypted_form.h"
#include "crypto/secret_buffer.h"
#include "element/element_object.h"
#include "element/guarded_call.h"
#include "platform/codepages/code_page_conversion.h"
#include "platform/codepages/utf8_text.h"

namespace qor {

namespace {

// A serialised text that is wiped when it ends.
struct CWipedText {
    QorString text;
    ~CWipedText() {
        if (!text.empty()) WipeMemory(&text[0], text.size() * sizeof(text[0]));
    }
};

char* MakeForm(IQorXMLObject* element, const unsigned char* key, uint16_t keyLength) {
    // Built in place from the returned string, so no unwiped copy is left.
    CWipedText serialised{element->GetXmlString()};
    const auto* text = reinterpret_cast<const WideChar*>(serialised.text.data());
    size_t count = 0;
    if (serialised.text.empty() ||
        !platform::CountUtf8(text, serialised.text.size(), &count) || count == 0 ||
        count > MAX_FORM_BYTES) {
        return nullptr;
    }
    CSecretBuffer<char> utf8(count);
    if (!platform::WriteUtf8(text, serialised.text.size(), utf8.data(), count)) return nullptr;
    return EncryptToHexForm(reinterpret_cast<const unsigned char*>(utf8.data()), count, key,
                            keyLength);
}

int32_t LoadForm(IQorXMLObject* element, const char* hex, const unsigned char* key,
                 uint16_t keyLength) {
    CSecretBuffer<unsigned char> plain;
    if (!DecryptHexForm(hex, std::strlen(hex), key, keyLength, &plain)) return 0;
    // The two zero bytes after the decrypted bytes end them for the
    // conversion.
    const char* bytes = reinterpret_cast<const char*>(plain.data());
    int units = platform::MultiByteToWideChar(platform::CP_UTF8, 0, bytes, -1, nullptr, 0);
    if (units <= 0) return 0;
    CSecretBuffer<QorChar> text(static_cast<size_t>(units) + 1);
    if (platform::MultiByteToWideChar(platform::CP_UTF8, 0, bytes, -1,
                                      reinterpret_cast<WideChar*>(text.data()),
                                      units) != units) {
        return 0;
    }
    return element->LoadXml(text.data()) == 1 ? 1 : 0;
}

// Frees a block that GetEncryptedHex returned, as QorXmlFreeString does.
struct CFormBlock {
    char* digits;
    ~CFormBlock() { std::free(digits); }
};

}  // namespace

char* GetEncryptedHex(IQorXMLObject* element, const unsigned char* key, uint16_t keyLength) {
    if (element == nullptr) return nullptr;
    return GuardedCall(static_cast<char*>(nullptr),
                       [&] { return MakeForm(element, key, keyLength); });
}

int32_t LoadEncryptedHex(IQorXMLObject* element, const char* hex, const unsigned char* key,
                         uint16_t keyLength) {
    if (element == nullptr || hex == nullptr) return 0;
    return GuardedCall(int32_t(0), [&] { return LoadForm(element, hex, key, keyLength); });
}

int32_t LoadEncryptedFile(IQorXMLObject* element, const QorChar* path,
                          const unsigned char* key, uint16_t keyLength) {
    if (element == nullptr || path == nullptr) return 0;
    return GuardedCall(int32_t(0), [&]() -> int32_t {
        std::vector<char> content;
        if (!ReadFormFile(reinterpret_cast<const WideChar*>(path), &content)) return 0;
        return element->LoadEncryptedHex(content.data(), key, keyLength);
    });
}

int32_t SaveEncryptedFile(IQorXMLObject* element, const QorChar* path,
                          const unsigned char* key, uint16_t keyLength) {
    if (element == nullptr || path == nullptr) return 0;
    return GuardedCall(int32_t(0), [&]() -> int32_t {
        // The form first: when it cannot be made, the file is not touched.
        CFormBlock form{element->GetEncryptedHex(key, keyLength)};
        if (form.digits == nullptr) return 0;
        return WriteFormFile(reinterpret_cast<const WideChar*>(path), form.digits,
                             std::strlen(form.digits))
                   ? 1
                   : 0;
    });
}

int32_t CImplQorXMLObject::LoadEncryptedHex(const char* hex, const unsigned char* key,
                                            uint16_t keyLength) {
    return ::qor::LoadEncryptedHex(this, hex, key, keyLength);
}

char* CImplQorXMLObject::GetEncryptedHex(const unsigned char* key, uint16_t keyLength) {
    return ::qor::GetEncryptedHex(this, key, keyLength);
}

int32_t CImplQorXMLObject::LoadEncryptedFile(const QorChar* path, const unsigned char* key,
                                             uint16_t keyLength) {
    return ::qor::LoadEncryptedFile(this, path, key, keyLength);
}

int32_t CImplQorXMLObject::SaveEncryptedFile(const QorChar* path, const unsigned char* key,
                                             uint16_t keyLength) {
    return ::qor::SaveEncryptedFile(this, path, key, keyLength);
}

}  // namespace qor
