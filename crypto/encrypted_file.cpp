#include "crypto/encrypted_file.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/win32_file.h"

namespace qor {

namespace {

// Sizes from 2^31 bytes on cannot be read in one call nor counted in the
// form's signed 32-bit lengths; such a file is refused before anything is
// allocated for it.
constexpr uint64_t MAX_FILE_BYTES = 0x7FFFFFFF;

int32_t ReadFormFile(IQorXMLObject* element, const QorChar* path, const unsigned char* key,
                 uint16_t keyLength) {
    platform::CWin32File file;
    if (!file.OpenExistingForReading(path)) return 0;
    uint64_t size = 0;
    if (!file.QuerySize(&size) || size == 0 || size > MAX_FILE_BYTES) return 0;
    // The zero byte after the content ends the text for LoadEncryptedHex.
    std::vector<char> text(static_cast<size_t>(size) + 1, '\0');
    uint32_t got = 0;
    if (!file.Read(text.data(), static_cast<uint32_t>(size), &got)) return 0;
    file.Close();
    return element->LoadEncryptedHex(text.data(), key, keyLength);
}

// Frees a block that GetEncryptedHex returned, as QorXmlFreeString does.
struct CFormBlock {
    char* digits;
    ~CFormBlock() { std::free(digits); }
};

int32_t WriteFormFile(IQorXMLObject* element, const QorChar* path, const unsigned char* key,
                 uint16_t keyLength) {
    // The form first: when it cannot be made, the file is not touched.
    CFormBlock form{element->GetEncryptedHex(key, keyLength)};
    if (form.digits == nullptr) return 0;
    const size_t length = std::strlen(form.digits);
    if (length > MAX_FILE_BYTES) return 0;
    // The digits go into a new file beside the target, which takes the
    // target's place only once all of them are written and closed: a failed
    // save leaves an existing file as it was (and the holder removes the
    // new file).
    platform::CWin32File file;
    if (!file.CreateReplacement(path)) return 0;
    uint32_t written = 0;
    if (!file.Write(form.digits, static_cast<uint32_t>(length), &written)) return 0;
    return file.CommitReplacement() ? 1 : 0;
}

}  // namespace

int32_t LoadEncryptedFile(IQorXMLObject* element, const QorChar* path,
                          const unsigned char* key, uint16_t keyLength) {
    if (element == nullptr || path == nullptr) return 0;
    try {
        return ReadFormFile(element, path, key, keyLength);
    } catch (const std::exception&) {
        return 0;
    }
}

int32_t SaveEncryptedFile(IQorXMLObject* element, const QorChar* path,
                          const unsigned char* key, uint16_t keyLength) {
    if (element == nullptr || path == nullptr) return 0;
    try {
        return WriteFormFile(element, path, key, keyLength);
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace qor
