// SPDX-License-Identifier: MIT
// Element trees saved to files and loaded from them, in each kind of
// encoding a file may come in.
#include <gtest/gtest.h>

#include <QorXmlObj.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/qor_text.h"
#include "common/scratch_files.h"
#include "common/written_pipe.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Saves trees to files and loads files into trees, checking the results as serialised text and as
// raw bytes. WriteFile and ReadFile work on bytes, so a test controls the encoding and the byte
// order mark itself, with Utf16, Ascii and Join to build the content. A load is checked against
// TreeOfText, which takes the same text through LoadXml without a file. A large save is checked
// against Utf8Of, a separate conversion of the text GetXmlString returns.
class TreeFile : public ScratchFolderTest {
protected:
    TreeFile() : ScratchFolderTest("qor-tree-file") {}

    void SetUp() override { element = CreateQorXmlObjInstance(); }
    void TearDown() override { element->Release(); }

    QorString PathOf(const std::string& name) const { return WidePath(dir / name); }

    // Returns the path ready for LoadFile. The string is built from iterators, so zero bytes, as
    // in UTF-16, do not end it.
    QorString WriteFile(const std::string& name, const Bytes& bytes) const {
        WriteWholeFile(dir / name, std::string(bytes.begin(), bytes.end()));
        return PathOf(name);
    }

    Bytes ReadFile(const std::string& name) const {
        const std::string text = ReadWholeFile(dir / name);
        return Bytes(text.begin(), text.end());
    }

    // The tree LoadXml makes of text, serialised.
    static QorString TreeOfText(const QorString& text) {
        IQorXMLObject* e = CreateQorXmlObjInstance();
        // ASSERT macros return without a value and cannot be used in this function; EXPECT also
        // lets the Release below run.
        EXPECT_EQ(e->LoadXml(text.c_str()), 1);
        QorString xml = e->GetXmlString();
        e->Release();
        return xml;
    }

    IQorXMLObject* element = nullptr;
};

// Puts the byte order mark first, then each 16-bit unit as two bytes: U+0416 becomes 04 16 in
// big-endian order and 16 04 in little-endian. Surrogates need no care, because units are copied
// one by one.
Bytes Utf16(const QorString& text, bool bigEndian) {
    Bytes bytes = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
    for (QorChar c : text) {
        unsigned char high = static_cast<unsigned char>(c >> 8), low = static_cast<unsigned char>(c);
        bytes.insert(bytes.end(), bigEndian ? std::initializer_list<unsigned char>{high, low}
                                            : std::initializer_list<unsigned char>{low, high});
    }
    return bytes;
}

// Copies the bytes of text unchanged, whatever their value; the UTF-8 rows below pass bytes above
// 0x7F through it.
Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(TreeFile, SaveThenLoadReproducesTheTreeInUtf8WithoutAMark) {
    ASSERT_EQ(element->LoadXml(QT("<catalog owner=\"J\u00FCrgen &amp; \u65E5\u672C\" n=\"2\">"
                                   "<book year=\"1922\" title=\"&lt;U&gt;\"/><book/><empty></empty></catalog>")),
              1);
    // Taken before the save as the text to expect back; the attributes are already in name order
    // here, n before owner.
    QorString saved = element->GetXmlString();
    QorString path = PathOf("tree.xml");
    ASSERT_EQ(element->SaveFile(path.c_str()), 1);

    Bytes bytes = ReadFile("tree.xml");
    std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    ASSERT_GE(bytes.size(), declaration.size());
    // The declaration has to start at byte 0, which leaves no room for a byte order mark before
    // it.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + declaration.size()), declaration);
    std::string owner = "owner=\"J\xC3\xBCrgen &amp; \xE6\x97\xA5\xE6\x9C\xAC\"";
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(owner), std::string::npos);

    IQorXMLObject* loaded = CreateQorXmlObjInstance();
    EXPECT_EQ(loaded->LoadFile(path.c_str()), 1);
    EXPECT_EQ(loaded->GetXmlString(), saved);
    loaded->Release();
}

TEST_F(TreeFile, LoadsEachEncodingToTheTreeOfItsText) {
    // One character from each of three scripts, taking 2, 2 and 3 bytes in UTF-8: C3 A9, D0 96 and
    // E6 97 A5.
    const QorString text = QT("<r a=\"\u00E9\u0416\u65E5\"><c/></r>");
    struct Row {
        Bytes bytes;
        // What the bytes decode to, declaration included. LoadXml gets it as characters, so a
        // declared encoding must not be applied to it a second time.
        QorString text;
        const char* note;
    } rows[] = {
        {Ascii("<r a=\"\xC3\xA9\xD0\x96\xE6\x97\xA5\"><c/></r>"), text, "UTF-8, found by the first '<'"},
        {Join({{0xEF, 0xBB, 0xBF}, Ascii("<r a=\"\xC3\xA9\xD0\x96\xE6\x97\xA5\"><c/></r>")}), text,
         "UTF-8 with a mark"},
        {Utf16(text, false), text, "UTF-16LE with a mark"},
        {Utf16(text, true), text, "UTF-16BE with a mark"},
        {Utf16(QT("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + text, true),
         QT("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + text, "UTF-16BE with a mark and a declaration"},
        {Join({Ascii("<?xml version=\"1.0\" encoding=\"windows-1251\"?><r a=\""), {0xC6, 0xE8, 0xE2},
               Ascii("\"><c/></r>")}),
         QT("<?xml version=\"1.0\" encoding=\"windows-1251\"?><r a=\"\u0416\u0438\u0432\"><c/></r>"),
         "windows-1251 declared"},
        {Join({Ascii("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r a=\""), {0x93, 0xFA, 0x96, 0x7B, 0x82, 0xA0},
               Ascii("\"><c/></r>")}),
         QT("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r a=\"\u65E5\u672C\u3042\"><c/></r>"),
         "Shift_JIS declared"},
        {Join({Ascii("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\""), {0xE9}, Ascii("\"><c/></r>")}),
         QT("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\u00E9\"><c/></r>"), "ISO-8859-1 declared"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        QorString path = WriteFile("in.xml", row.bytes);
        IQorXMLObject* e = CreateQorXmlObjInstance();
        EXPECT_EQ(e->LoadFile(path.c_str()), 1);
        EXPECT_EQ(e->GetXmlString(), TreeOfText(row.text));
#if !defined(_WIN32)
        // The same bytes from a pipe, as a shell's <(...) gives them.
        CWrittenPipe pipe(std::string(row.bytes.begin(), row.bytes.end()));
        ASSERT_TRUE(pipe.ok());
        // Replaces the tree from the file, so that a pipe load that changed nothing cannot pass.
        EXPECT_EQ(e->LoadXml(QT("<other/>")), 1);
        // A pipe has no size to ask for and cannot be read twice, so the bytes that decide the
        // encoding have to be kept for the parse.
        EXPECT_EQ(e->LoadFile(QorString(pipe.path().begin(), pipe.path().end()).c_str()), 1);
        EXPECT_EQ(e->GetXmlString(), TreeOfText(row.text));
#endif
        e->Release();
    }
}

TEST_F(TreeFile, FailedLoadLeavesTheElementAsItWas) {
    ASSERT_EQ(element->LoadXml(QT("<keep a=\"1\"><child/></keep>")), 1);
    const QorString before = element->GetXmlString();
    struct Row {
        Bytes bytes;
        const char* note;
    } rows[] = {
        {{}, "an empty file"},
        {Ascii("no markup at all"), "no element"},
        {Ascii("<a/><b/>"), "two top-level elements"},
        {Ascii("<a><b></a>"), "not well-formed"},
        {{0xEF, 0xBB, 0xBF}, "a mark alone"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        QorString path = WriteFile("bad.xml", row.bytes);
        EXPECT_EQ(element->LoadFile(path.c_str()), 0);
        EXPECT_EQ(element->GetXmlString(), before);
    }
    QorString missing = PathOf("missing.xml");
    EXPECT_EQ(element->LoadFile(missing.c_str()), 0);
    EXPECT_EQ(element->GetXmlString(), before);
}

TEST_F(TreeFile, FailedSaveReturnsZeroAndKeepsTheElement) {
    ASSERT_EQ(element->LoadXml(QT("<keep a=\"1\"/>")), 1);
    const QorString before = element->GetXmlString();
    QorString path = PathOf("no-such-dir/out.xml");
    EXPECT_EQ(element->SaveFile(path.c_str()), 0);
    EXPECT_EQ(element->GetXmlString(), before);
}

// UTF-8 of UTF-16 units by the rules, with U+FFFD for a lone half.
std::string Utf8Of(const QorString& text) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t point = text[i];
        // A high half joins the low half after it, and ++i steps over the second unit: D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The size check comes before text[i + 1]
        // is read, so a high half at the end counts as lone.
        if (point >= 0xD800 && point <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            point = 0x10000 + ((point - 0xD800) << 10) + (text[++i] - 0xDC00u);
        } else if (point >= 0xD800 && point <= 0xDFFF) {
            point = 0xFFFD;
        }
        // The range decides the length, 1 to 4 bytes. The first byte carries the top bits and each
        // later one six more: U+0416 gives 0xC0 | 0x10 and 0x80 | 0x16, that is D0 96. Shifts bind
        // tighter than & and |, which the expressions rely on.
        if (point < 0x80) {
            bytes += char(point);
        } else if (point < 0x800) {
            bytes += char(0xC0 | point >> 6);
            bytes += char(0x80 | (point & 0x3F));
        } else if (point < 0x10000) {
            bytes += char(0xE0 | point >> 12);
            bytes += char(0x80 | (point >> 6 & 0x3F));
            bytes += char(0x80 | (point & 0x3F));
        } else {
            bytes += char(0xF0 | point >> 18);
            bytes += char(0x80 | (point >> 12 & 0x3F));
            bytes += char(0x80 | (point >> 6 & 0x3F));
            bytes += char(0x80 | (point & 0x3F));
        }
    }
    return bytes;
}

TEST_F(TreeFile, ALargeTreeIsSavedAsItsTextInUtf8) {
    // A text of many blocks, so that most of it is converted and written
    // while the tree is still being serialised: names and values in several
    // scripts, with pairs, lone halves (a name may end in one, right where a
    // block may end), escapes, and a value longer than a block.
    const QorString pieces[] = {QT("\u0416\u0438\u0437\u043D\u044C"), QT("\u65E5\u672C\u8A9E"), QT("plain"),
                                QT("a&b<c>\"'"), QorString{0xD83D, 0xDE00}, QorString{0xD800},
                                QorString{0xDC00, QT('x')}, QT("\u00E9t\u00E9")};
    IQorXMLObject* root = CreateQorXmlObjInstance();
    root->SetName(QT("root"));
    root->SetAttribute(QT("long"), QorString(70000, QT('\u044F')).c_str());
    for (size_t i = 0; i < 12000; ++i) {
        IQorXMLObject* child = CreateQorXmlObjInstance();
        QorString name = QT("item");
        // Every 97th name ends in a high half. Each child has at least one attribute, so a space
        // follows the name and the half stays alone.
        if (i % 97 == 0) name += QorChar(0xD83D);
        child->SetName(name.c_str());
        for (size_t k = 0; k < 1 + i % 4; ++k) {
            QorString value = pieces[(i + k) % 8] + pieces[(i * 7 + k) % 8];
            // k runs from 0 to at most 3, giving the names ka to kd, distinct within a child.
            const QorChar key[] = {QT('k'), QorChar(QT('a') + k), 0};
            child->SetAttribute(key, value.c_str());
        }
        root->AddChild(child);
        child->Release();
    }
    const QorString text = root->GetXmlString();
    // Guards the test itself: a shorter text might not reach the writing of several blocks.
    ASSERT_GT(text.size(), size_t(400000));
    const QorString path = PathOf("large.xml");
    ASSERT_EQ(root->SaveFile(path.c_str()), 1);
    root->Release();
    const Bytes bytes = ReadFile("large.xml");
    EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) == Utf8Of(text));
}

}  // namespace
