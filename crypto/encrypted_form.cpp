// Every buffer that holds the plain text (the serialised UTF-16 text, its
// UTF-8 bytes, the decrypted bytes and the decrypted UTF-16 text) is wiped
// before it is freed, so the library keeps no plain text beyond the call.
// The cipher text and the hex digits need no wiping.
#include "crypto/encrypted_form.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include <cryptopp/misc.h>
#include <cryptopp/secblock.h>

#include "crypto/block_cipher.h"
#include "crypto/hex_text.h"
#include "platform/code_page_conversion.h"
#include "platform/wide_string.h"

namespace qor {

namespace {

// The largest n for which the form's 2n + 2 bytes fit a signed 32-bit size.
constexpr int32_t MAX_FORM_BYTES = (INT32_MAX - 2) / 2;

// A serialised text that is wiped when it ends.
struct CWipedText {
    WideString text;
    ~CWipedText() {
        if (!text.empty()) CryptoPP::SecureWipeArray(&text[0], text.size());
    }
};

// U: the text's UTF-8 bytes, no terminator. False when the text is empty,
// too long for the conversion, or does not convert.
bool ToUtf8(const WideString& text, CryptoPP::SecByteBlock* bytes) {
    if (text.empty() || text.size() > static_cast<size_t>(INT32_MAX)) return false;
    const int units = static_cast<int>(text.size());
    int count = platform::WideCharToMultiByte(platform::CP_UTF8, 0, text.data(), units,
                                              nullptr, 0, nullptr, nullptr);
    if (count <= 0) return false;
    bytes->CleanNew(static_cast<size_t>(count));
    return platform::WideCharToMultiByte(platform::CP_UTF8, 0, text.data(), units,
                                         reinterpret_cast<char*>(bytes->data()), count,
                                         nullptr, nullptr) == count;
}

char* MakeForm(IQorXMLObject* element, const unsigned char* key, uint16_t keyLength) {
    // Built in place from the returned string, so no unwiped copy is left.
    CWipedText serialised{element->GetXmlString()};
    CryptoPP::SecByteBlock plain;
    if (!ToUtf8(serialised.text, &plain)) return nullptr;
    if (plain.size() > static_cast<size_t>(MAX_FORM_BYTES)) return nullptr;
    const int32_t n = static_cast<int32_t>(plain.size());

    std::vector<unsigned char> cipher(static_cast<size_t>(n));
    if (EncryptBuffer(plain.data(), cipher.data(), n, key, keyLength) != CRYPT_OK) {
        return nullptr;
    }

    // From the same heap as every returned block: the host frees it with
    // QorXmlFreeString.
    auto* form = static_cast<char*>(std::calloc(2 * static_cast<size_t>(n) + 2, 1));
    if (form == nullptr) return nullptr;
    WriteHexDigits(cipher.data(), cipher.size(), form);
    return form;
}

int32_t LoadForm(IQorXMLObject* element, const char* hex, const unsigned char* key,
                 uint16_t keyLength) {
    const size_t length = std::strlen(hex);
    // DecryptBuffer counts in signed 32 bits; a longer text cannot be a form.
    if (length > static_cast<size_t>(INT32_MAX)) return 0;
    const int32_t n = static_cast<int32_t>(length / 2);

    // One byte more than needed keeps the pointers valid for an empty text,
    // which then fails in LoadXml like any text that is not a document.
    std::vector<unsigned char> cipher(static_cast<size_t>(n) + 1);
    if (!HexToBytes(cipher.data(), static_cast<size_t>(n), hex, length)) return 0;

    // Two zero bytes after the text end it for the conversion.
    CryptoPP::SecByteBlock plain;
    plain.CleanNew(static_cast<size_t>(n) + 2);
    if (DecryptBuffer(cipher.data(), plain.data(), n, key, keyLength) != CRYPT_OK) return 0;

    const char* bytes = reinterpret_cast<const char*>(plain.data());
    int units = platform::MultiByteToWideChar(platform::CP_UTF8, 0, bytes, -1, nullptr, 0);
    if (units <= 0) return 0;
    CryptoPP::SecBlock<WideChar> text;
    text.CleanNew(static_cast<size_t>(units) + 1);
    if (platform::MultiByteToWideChar(platform::CP_UTF8, 0, bytes, -1, text.data(), units) !=
        units) {
        return 0;
    }
    return element->LoadXml(text.data()) == 1 ? 1 : 0;
}

}  // namespace

char* GetEncryptedHex(IQorXMLObject* element, const unsigned char* key, uint16_t keyLength) {
    if (element == nullptr) return nullptr;
    try {
        return MakeForm(element, key, keyLength);
    } catch (const std::exception&) {
        // No memory for a buffer, or the cipher library refused: no
        // exception may leave through the interface.
        return nullptr;
    }
}

int32_t LoadEncryptedHex(IQorXMLObject* element, const char* hex, const unsigned char* key,
                         uint16_t keyLength) {
    if (element == nullptr || hex == nullptr) return 0;
    try {
        return LoadForm(element, hex, key, keyLength);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace qor
