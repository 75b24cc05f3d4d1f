// A short tour of the library as a host program uses it: build a tree, find
// children, set and read attributes, and free everything the library hands
// out.
#include <QorXmlObj.h>

#include <cstdio>
#include <string>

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

}  // namespace

int main() {
    IQorXMLObject* catalog = CreateQorXmlObjInstance();
    if (catalog == nullptr) return 1;
    catalog->SetName(u"catalog");
    catalog->SetAttribute(u"owner", u"Zoë");

    const char16_t* titles[] = {u"Moby Dick", u"Dubliners", u"Ulysses"};
    for (int i = 0; i < 3; ++i) {
        IQorXMLObject* book = CreateQorXmlObjInstance();
        book->SetName(u"book");
        book->SetAttribute(u"title", titles[i]);
        book->SetAttributeInt(u"year", 1851 + 40 * i);
        catalog->AddChild(book);  // the catalog takes its own reference
        book->Release();          // and ours ends here
    }
    IQorXMLObject* note = CreateQorXmlObjInstance();
    note->SetName(u"note");
    catalog->AddChild(note);
    note->Release();

    PrintAndFree("catalog name: ", catalog->GetName());
    PrintAndFree("owner: ", catalog->GetAttribute(u"owner"));

    ChildVector* books = catalog->FindChildren(u"book");  // one reference each
    std::printf("books found: %zu\n", books->size());
    for (IQorXMLObject* book : *books) {
        QorChar* title = book->GetAttribute(u"title");
        std::printf("  %s (%d)\n", ToUtf8(title).c_str(), book->GetAttributeInt(u"year"));
        QorXmlFreeString(title);
    }
    catalog->FreeChildVector(books);

    IQorXMLObject* single = catalog->FindChild(u"note");  // borrowed
    std::printf("the one note: %s\n", single != nullptr ? "found" : "missing");
    std::printf("FindChild(\"book\") with three books: %s\n",
                catalog->FindChild(u"book") == nullptr ? "null" : "found");

    catalog->RemoveChildrenByName(u"note");
    catalog->SetAttributeInt64(u"items", 3);
    std::printf("items: %lld\n", static_cast<long long>(catalog->GetAttributeInt64(u"items")));

    QorChar* xml = catalog->GetXml();
    if (xml != nullptr && xml[0] != 0) PrintAndFree("as XML:\n", xml);
    else QorXmlFreeString(xml);

    catalog->Release();  // ends the whole tree
    return 0;
}
