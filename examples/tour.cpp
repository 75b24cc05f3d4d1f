// SPDX-License-Identifier: MIT
// A short tour of the library as a host program uses it: build a tree, find
// children, set and read attributes, serialise it and load it back, load
// files in other encodings and save them, store the tree encrypted and load
// it again, and free everything the library hands out.
//
// usage: tour [SAMPLES_DIR [WORK_DIR]]
#include <QorXmlObj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// QorChar is wchar_t on Windows and char16_t elsewhere: literals follow it.
#if defined(_WIN32)
#define QT(text) L##text
#else
#define QT(text) u##text
#endif

namespace {

// UTF-16 to UTF-8 for printing (a lone surrogate becomes U+FFFD).
std::string ToUtf8(const QorChar* text) {
    std::string out;
    for (size_t i = 0; text[i] != 0; ++i) {
        uint32_t c = static_cast<uint16_t>(text[i]);
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Prints a block the library returned, then frees it.
void PrintAndFree(const char* label, QorChar* block) {
    std::printf("%s%s\n", label, block != nullptr ? ToUtf8(block).c_str() : "(null)");
    QorXmlFreeString(block);
}

// Paths are UTF-8 on the command line and UTF-16 for the library (ASCII
// paths are enough for the tour).
QorString Path(const std::string& bytes) {
    return QorString(bytes.begin(), bytes.end());
}

bool Check(bool ok, const char* what) {
    std::printf("%s: %s\n", what, ok ? "ok" : "FAILED");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef QOR_SAMPLES_DIR
    std::string samples = argc > 1 ? argv[1] : QOR_SAMPLES_DIR;
#else
    std::string samples = argc > 1 ? argv[1] : "examples/samples";
#endif
    std::string work = argc > 2 ? argv[2] : ".";
    bool ok = true;

    IQorXMLObject* catalog = CreateQorXmlObjInstance();
    if (catalog == nullptr) return 1;
    catalog->SetName(QT("catalog"));
    catalog->SetAttribute(QT("owner"), QT("Zoë"));

    // First editions: Moby-Dick 1851, Dubliners 1914, Ulysses 1922.
    const QorChar* titles[] = {QT("Moby Dick"), QT("Dubliners"), QT("Ulysses")};
    const int32_t years[] = {1851, 1914, 1922};
    for (int i = 0; i < 3; ++i) {
        IQorXMLObject* book = CreateQorXmlObjInstance();
        book->SetName(QT("book"));
        book->SetAttribute(QT("title"), titles[i]);
        book->SetAttributeInt(QT("year"), years[i]);
        catalog->AddChild(book);  // the catalog takes its own reference
        book->Release();          // and ours ends here
    }
    IQorXMLObject* note = CreateQorXmlObjInstance();
    note->SetName(QT("note"));
    catalog->AddChild(note);
    note->Release();

    PrintAndFree("catalog name: ", catalog->GetName());
    PrintAndFree("owner: ", catalog->GetAttribute(QT("owner")));

    ChildVector* books = catalog->FindChildren(QT("book"));  // one reference each
    std::printf("books found: %zu\n", books->size());
    for (IQorXMLObject* book : *books) {
        QorChar* title = book->GetAttribute(QT("title"));
        std::printf("  %s (%d)\n", ToUtf8(title).c_str(), book->GetAttributeInt(QT("year")));
        QorXmlFreeString(title);
    }
    catalog->FreeChildVector(books);

    IQorXMLObject* single = catalog->FindChild(QT("note"));  // borrowed
    std::printf("the one note: %s\n", single != nullptr ? "found" : "missing");
    std::printf("FindChild(\"book\") with three books: %s\n",
                catalog->FindChild(QT("book")) == nullptr ? "null" : "found");

    catalog->RemoveChildrenByName(QT("note"));
    catalog->SetAttributeInt64(QT("items"), 3);
    std::printf("items: %lld\n", static_cast<long long>(catalog->GetAttributeInt64(QT("items"))));

    QorChar* xml = catalog->GetXml();
    PrintAndFree("as XML:\n", xml);

    // Text back into a tree: a new element takes the root and its subtree.
    IQorXMLObject* copy = CreateQorXmlObjInstance();
    QorString text = catalog->GetXmlString();
    ok &= Check(copy->LoadXml(text.c_str()) == 1, "LoadXml of that text");
    ok &= Check(copy->IsEqual(catalog) == 1, "the copy equals the original");
    // A failed load leaves the element as it was.
    ok &= Check(copy->LoadXml(QT("<a><b></a>")) == 0 && copy->IsEqual(catalog) == 1,
                "an ill-formed text does not load and changes nothing");
    copy->Release();

    // Files in other encodings load to the same tree; SaveFile writes UTF-8.
    IQorXMLObject* utf8 = CreateQorXmlObjInstance();
    IQorXMLObject* utf16 = CreateQorXmlObjInstance();
    ok &= Check(utf8->LoadFile(Path(samples + "/library-utf8.xml").c_str()) == 1,
                "LoadFile of a UTF-8 file");
    ok &= Check(utf16->LoadFile(Path(samples + "/library-utf16.xml").c_str()) == 1,
                "LoadFile of a UTF-16 file with a byte-order mark");
    ok &= Check(utf8->IsEqual(utf16) == 1, "both give the same tree");
    IQorXMLObject* cp1251 = CreateQorXmlObjInstance();
    ok &= Check(cp1251->LoadFile(Path(samples + "/catalog-cp1251.xml").c_str()) == 1,
                "LoadFile of a windows-1251 file");
    ChildVector* items = cp1251->FindChildren(QT("item"));
    if (!items->empty()) PrintAndFree("  first item: ", (*items)[0]->GetAttribute(QT("name")));
    cp1251->FreeChildVector(items);
    std::string saved = work + "/tour-catalog.xml";
    IQorXMLObject* reloaded = CreateQorXmlObjInstance();
    ok &= Check(cp1251->SaveFile(Path(saved).c_str()) == 1 &&
                    reloaded->LoadFile(Path(saved).c_str()) == 1 &&
                    reloaded->IsEqual(cp1251) == 1,
                "saved as UTF-8 and loaded back unchanged");
    std::remove(saved.c_str());

    // The encrypted form: AES-128 under a 16-byte key the host keeps.
    const unsigned char key[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE,
                                   0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    char* hex = utf8->GetEncryptedHex(key, 16);
    if (hex != nullptr) std::printf("encrypted form: %.48s... (%zu characters)\n", hex, std::strlen(hex));
    IQorXMLObject* decrypted = CreateQorXmlObjInstance();
    ok &= Check(hex != nullptr && decrypted->LoadEncryptedHex(hex, key, 16) == 1 &&
                    decrypted->IsEqual(utf8) == 1,
                "the encrypted form loads back under the same key");
    unsigned char wrong[16] = {0};
    ok &= Check(hex != nullptr && decrypted->LoadEncryptedHex(hex, wrong, 16) == 0 &&
                    decrypted->IsEqual(utf8) == 1,
                "another key does not load it, and the tree stays");
    QorXmlFreeString(hex);
    std::string encrypted = work + "/tour-library.hex";
    IQorXMLObject* fromFile = CreateQorXmlObjInstance();
    ok &= Check(utf8->SaveEncryptedFile(Path(encrypted).c_str(), key, 16) == 1 &&
                    fromFile->LoadEncryptedFile(Path(encrypted).c_str(), key, 16) == 1 &&
                    fromFile->IsEqual(utf8) == 1,
                "an encrypted file loads back under the same key");
    std::remove(encrypted.c_str());

    for (IQorXMLObject* e : {utf8, utf16, cp1251, reloaded, decrypted, fromFile}) e->Release();
    catalog->Release();  // ends the whole tree
    return ok ? 0 : 1;
}
