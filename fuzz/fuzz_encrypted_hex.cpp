// SPDX-License-Identifier: MIT
// The encrypted hex form, through the public interface only.
//
// Input: one byte choosing the key length (16 mostly, else the next two
// bytes: 0, 65535 and everything between), the key bytes, then the hex text.
// LoadEncryptedHex of that text must fail cleanly and leave the element as
// it was, or load a tree that survives its own round trip. Then a small tree
// holding the input as attribute values must come back from
// GetEncryptedHex and LoadEncryptedHex unchanged.
#include <QorXmlObj.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_input.h"

namespace {

using qor::fuzz::CInputReader;

IQorXMLObject* NewElement(const QorChar* name) {
    IQorXMLObject* e = CreateQorXmlObjInstance();
    e->SetName(name);
    return e;
}

IQorXMLObject* MakeSentinelTree() {
    IQorXMLObject* root = NewElement(u"sentinel");
    root->SetAttribute(u"a", u"1");
    IQorXMLObject* child = NewElement(u"kept");
    root->AddChild(child);
    child->Release();
    return root;
}

// A text whose units all survive UTF-8 and back: no surrogate.
bool SurvivesRoundTrip(const QorString& xml) {
    for (QorChar c : xml) {
        if (c >= 0xD800 && c <= 0xDFFF) return false;
    }
    return true;
}

// The UTF-8 length of a text without surrogates.
size_t Utf8Length(const QorString& text) {
    size_t bytes = 0;
    for (QorChar c : text) bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    return bytes;
}

// The form of element under key must load back into a fresh element as the
// same tree, in upper-case digits as written and in lower case too.
void CheckFormRoundTrip(IQorXMLObject* element, const unsigned char* key) {
    char* hex = element->GetEncryptedHex(key, 16);
    FUZZ_CHECK(hex != nullptr);
    const QorString xml = element->GetXmlString();
    const size_t length = std::strlen(hex);
    FUZZ_CHECK(length == 2 * Utf8Length(xml));
    std::vector<char> lower(hex, hex + length + 1);
    for (size_t i = 0; i < length; ++i) {
        char c = hex[i];
        FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
        if (c >= 'A') lower[i] = static_cast<char>(c - 'A' + 'a');
    }
    for (const char* form : {static_cast<const char*>(hex), static_cast<const char*>(lower.data())}) {
        IQorXMLObject* again = CreateQorXmlObjInstance();
        FUZZ_CHECK(again->LoadEncryptedHex(form, key, 16) == 1);
        FUZZ_CHECK(again->GetXmlString() == xml);
        again->Release();
    }
    QorXmlFreeString(hex);
}

// Units of the input as an attribute value that UTF-8 can carry: zero and
// surrogate units become "?".
QorString ValueFrom(const uint8_t* data, size_t size) {
    QorString value = qor::fuzz::DecodeUnits(data, size);
    for (QorChar& c : value) {
        if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) c = u'?';
    }
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CInputReader input(data, size);
    const uint16_t keyLength = input.Byte() < 0xC0 ? uint16_t{16} : input.Word();
    // The key block holds exactly keyLength bytes: the library may read all
    // of them and no more.
    std::vector<unsigned char> keyBytes(keyLength == 0 ? 1 : keyLength);
    for (size_t i = 0; i < keyLength; ++i) keyBytes[i] = i < 16 ? input.Byte() : 0;
    const unsigned char* key = keyBytes.data();
    unsigned char key16[16];
    for (size_t i = 0; i < 16; ++i) key16[i] = i < keyLength ? key[i] : 0;

    const size_t hexLength = input.RestSize();
    std::vector<char> hex(input.Rest(), input.Rest() + hexLength);
    hex.push_back(0);

    IQorXMLObject* target = MakeSentinelTree();
    const QorString before = target->GetXmlString();
    int32_t loaded = target->LoadEncryptedHex(hex.data(), key, keyLength);
    FUZZ_CHECK(loaded == 0 || loaded == 1);
    if (keyLength != 16) FUZZ_CHECK(loaded == 0);
    if (loaded == 0) {
        FUZZ_CHECK(target->GetXmlString() == before);
    } else if (SurvivesRoundTrip(target->GetXmlString())) {
        CheckFormRoundTrip(target, key);
    }
    if (keyLength != 16) FUZZ_CHECK(target->GetEncryptedHex(key, keyLength) == nullptr);
    target->Release();

    IQorXMLObject* tree = NewElement(u"r");
    const QorString value = ValueFrom(input.Rest(), input.RestSize());
    tree->SetAttribute(u"v", value.c_str());
    IQorXMLObject* child = NewElement(u"c");
    child->SetAttribute(u"w", QorString(value.rbegin(), value.rend()).c_str());
    tree->AddChild(child);
    child->Release();
    CheckFormRoundTrip(tree, key16);
    tree->Release();
    return 0;
}
