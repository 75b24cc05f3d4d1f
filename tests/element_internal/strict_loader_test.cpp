// SPDX-License-Identifier: MIT
// The strict loader gives the tolerant loader's verdict and tree on every
// text: the fuzz corpora, the example files, generated texts of every shape
// the two read differently, and the edges named below.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/qor_text.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/loader_difference.h"

namespace qor {
namespace {

using fuzz::BytesLoaderDifference;
using fuzz::TextLoaderDifference;
using fuzz::Utf8LoaderDifference;

constexpr uint32_t SHIFT_JIS = 932;

const std::string SOURCE_DIR = QOR_SOURCE_DIR;

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string path = folder + "/" + name;
            if (DIR* inner = opendir(path.c_str())) {
                closedir(inner);
                for (const std::string& file : FilesIn(path)) files.push_back(file);
            } else {
                files.push_back(path);
            }
        }
        closedir(dir);
    }
    return files;
}

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string WithoutZeros(std::string bytes) {
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
    return bytes;
}

WideString Latin1(const std::string& bytes) {
    WideString text;
    for (unsigned char c : bytes) text += WideChar(c);
    return text;
}

void ExpectSameOnBytes(const std::string& bytes, const std::string& what) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(TextLoaderDifference(fuzz::DecodeUnits(data, bytes.size())), "") << what << " as units";
    EXPECT_EQ(TextLoaderDifference(Latin1(bytes)), "") << what << " as Latin-1";
    EXPECT_EQ(Utf8LoaderDifference(WithoutZeros(bytes)), "") << what << " as UTF-8";
    EXPECT_EQ(BytesLoaderDifference(SHIFT_JIS, WithoutZeros(bytes)), "") << what << " as Shift_JIS";
    EXPECT_EQ(BytesLoaderDifference(1252, WithoutZeros(bytes)), "") << what << " as Windows-1252";
}

// What the byte pass over Shift_JIS makes of the bytes on its own.
StrictLoad ShiftJisOutcome(const std::string& bytes) {
    COwnedReference<CImplQorXMLObject> root;
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.c_str());
    return LoadStrictCodePage(SHIFT_JIS, begin, begin + bytes.size(), root);
}

TEST(StrictLoader, AgreesOnEveryFuzzCorpusAndExample) {
    size_t files = 0;
    for (const char* folder : {"/fuzz/corpus", "/fuzz/regressions", "/examples/samples"}) {
        for (const std::string& path : FilesIn(SOURCE_DIR + folder)) {
            ExpectSameOnBytes(Contents(path), path);
            ++files;
        }
    }
    EXPECT_GT(files, 50u);
}

// The same files as the bytes of every code page the pass reads itself: a
// lead byte of one page is a letter or an unmapped byte of another.
TEST(StrictLoader, AgreesOnEveryFuzzCorpusAndExampleInEachCodePageItReads) {
    const std::vector<uint32_t>& pages = fuzz::ByteReadCodePages();
    if (pages.empty()) GTEST_SKIP() << "the system converts every code page here";
    for (const char* folder : {"/fuzz/corpus", "/fuzz/regressions", "/examples/samples"}) {
        for (const std::string& path : FilesIn(SOURCE_DIR + folder)) {
            const std::string bytes = WithoutZeros(Contents(path));
            for (uint32_t page : pages) {
                EXPECT_EQ(BytesLoaderDifference(page, bytes), "") << path << " as code page " << page;
            }
        }
    }
}

TEST(StrictLoader, AgreesOnTheEdgesBetweenItsShapesAndTheScanners) {
    const char* texts[] = {
        "<r/>", "", "  ", "text only", "<r>", "</r>", "<r/><s/>", "<r></s>", "<r></r><!--",
        "<r a=\"1\" b='2' c = \"3\"\t/>", "<r a=\"1\"b=\"2\"/>", "<r a=\"1\" / >", "<r a=\"1\"/ >",
        "<r a=1/>", "<r a/>", "<r a= />", "<r a=\"x\"y/>", "<r \"x>y\"/>", "<r a=\"x>y\"/>",
        "<r a=\"&lt;&#65;&#x1F600;&nosuch;&am\"/>", "<r a=\"1\" a=\"2\" a=\"3\"/>",
        "<r x=\"1\" x[1]=\"2\"/>", "<r x[1]=\"1\" x=\"2\"/>", "<r a]=\"1\" a=\"2\"/>", "<r =\"1\"/>",
        "<r a=\"1\" =\"2\"/>", "<r a=\"1\"  =\"2\"/>",
        "<a[1]></a>", "<a[1]></a[>", "<a=b></a>", "<a=b></a=b>", "<ab></a>", "<a></ab>",
        "<a></a x>", "<a></a/>", "<a></>", "<a b></a>", "<a\"b></a\"b>", "<a'b/>", "<a;b/>",
        "<a\\b/>", "<a!b/>", "<a?b/>", "<a<b/>", "<:a/>", "<_a/>", "<{a}/>", "<~/>",
        "<?><r/>", "<?>?><r/>", "<r/><?>", "<?a?><r/>", "<? ?><r/>", "<?a", "<r><?a ?></r>",
        "<!----><r/>", "<!--><r/>", "<!---><r/>-->", "<r/><!-- - -- >", "<!-x><r/>",
        "<![CDATA[x]]><r/>", "<r><![C]]></r>", "<r><![C]></r>", "<r><![x]]></r>",
        "<!DOCTYPE r><r/>", "<!DOCTYPE r [<!ENTITY e 'v'>]><r/>", "<!DOCTYPE r [<!x>]><r/>",
        "<!D", "<!Dx<r/>", "<!x><r/>", "<!", "<", "<r><", "<r>< a/></r>", "<r><1/></r>",
        "<r a=\"1", "<r a='1'", "<r a", "<r", "<r/", "<r>text</r", "<r>a>b</r>",
        "<r\n\tx\r\n=\n'1'\n/>", "<r><a/><b></b><c><d/></c></r>",
        "<a><b><c></c></b></a><!--x-->tail", "<r></r>\xe9",
        // Names told apart only past their first eight bytes, or by length.
        "<r><e abcdefgh=\"1\" abcdefg=\"2\" abcdefghi=\"3\" abcdefgha=\"4\" abcdefgh=\"5\"/></r>",
        "<r><e longattributename2=\"x\" longattributename1=\"y\" longattributename=\"z\"/></r>",
        // Names whose "=" lies at the end of their first sixteen bytes or
        // just past them, one of them not ASCII past its first eight.
        "<r><e abcdefghijklmnop=\"1\" abcdefghijklmno=\"2\" abcdefghijklmnopq=\"3\"/></r>",
        "<r><e abcdefghijklmn\xc3\xa9=\"1\" abcdefghijklmno=\"2\"/></r>",
        "<r><e b=\"\xd0\x9f&amp;\" a=\"&lt;\xe6\x97\xa5\" c=\"\xff\"/></r>",
        "<r><e b=\"1\" \xc3\xa9=\"2\" a=\"3\"/></r>", "<r><\xc3\xa9 b=\"1\" a=\"2\"/></r>",
        // A name that is not ASCII among eight keys and among many.
        "<r><e b=\"1\" c=\"2\" d=\"3\" \xc3\xa9=\"4\" a=\"5\" f=\"6\"/></r>",
        "<r><e b=\"1\" c=\"2\" d=\"3\" g=\"4\" a=\"5\" f=\"6\" h=\"7\" i=\"8\" j=\"9\" x\xc3\xa9=\"0\"/></r>",
        "<r><e Z=\"1\" _=\"2\" a=\"3\" A=\"4\" :=\"5\" z1=\"6\" z=\"7\"/></r>",
        // End tags whose name and ">" fill the sixteen bytes the pass reads
        // at once, or run past them; ones that differ only there; a control
        // byte or a pair before the ">".
        "<abcdefghijklmn></abcdefghijklmn>", "<abcdefghijklmno></abcdefghijklmno>",
        "<abcdefghijklmnop></abcdefghijklmnop>", "<abcdefghijklmnop></abcdefghijklmnoq>",
        "<abcdefghijklmnoq></abcdefghijklmno>", "<abcdefghijklmno></abcdefghijklmnoq>",
        "<a></a\x01>", "<a></a\x0b >", "<a\x01></a\x01>", "<a></a\t\n>", "<a b=\"1\"></a\x82\xa0>",
        "<\xc3\xa9></\xc3\xa9>", "<r>\n \xc3\xa9 <a/>\x82\xa0\n<b/></r>",
    };
    for (const char* text : texts) {
        EXPECT_EQ(TextLoaderDifference(Latin1(text)), "") << text;
        EXPECT_EQ(Utf8LoaderDifference(text), "") << text;
        EXPECT_EQ(BytesLoaderDifference(SHIFT_JIS, text), "") << text;
        // With room after it, where the byte pass reads names and values
        // sixteen and thirty-two bytes at a time.
        const std::string roomy = std::string(text) + std::string(40, ' ');
        EXPECT_EQ(Utf8LoaderDifference(roomy), "") << text;
        EXPECT_EQ(BytesLoaderDifference(SHIFT_JIS, roomy), "") << text;
    }
    // Open elements whose attributes are more than the pass keeps waiting
    // for their end tags: the deeper ones are read again there.
    std::string deep;
    for (int i = 0; i < 2500; ++i) deep += "<e b=\"" + std::to_string(i) + "\" a=\"x\">";
    for (int i = 0; i < 2500; ++i) deep += i % 7 == 0 ? "<f c=\"1\"/></e>" : "</e>";
    EXPECT_EQ(Utf8LoaderDifference(deep), "");
    EXPECT_EQ(TextLoaderDifference(Latin1(deep)), "");
    // Tags with many attributes, repeated names among them, and long values.
    for (size_t count : {15, 16, 17, 40}) {
        std::string tag = "<r><e";
        for (size_t i = 0; i < count; ++i) {
            tag += " n" + std::to_string((i * 7) % count) + "=\"" + std::string(i, 'v') + "\xd0\x9f\"";
        }
        tag += " n1=\"again\"/></r>";
        EXPECT_EQ(Utf8LoaderDifference(tag), "") << tag;
        EXPECT_EQ(TextLoaderDifference(Latin1(tag)), "") << tag;
    }
    // Bytes that differ but decode alike: each bad sequence is one U+FFFD.
    for (const char* bytes : {"<a\xff></a\xfe>", "<a\xc3></a\xe2\x82>", "<a\xff[1]></a\xfe>",
                              "<r><\xed\xa0\x80/></r>", "<a\xc3\xa9></a\xc3\xa8>"}) {
        EXPECT_EQ(Utf8LoaderDifference(bytes), "") << bytes;
    }
}

// Shift_JIS bytes read where they lie: a pair's second byte may be "[",
// "\\" or "]", a lead byte may take the markup after it, and different pairs
// may decode alike. The byte pass decides where it can tell and leaves the
// rest to the decoded text.
TEST(StrictLoader, AgreesOnShiftJisBytesWhereAPairsSecondByteLooksLikeMarkup) {
    if (platform::ConversionTable(SHIFT_JIS) == nullptr) GTEST_SKIP() << "the system converts Shift_JIS here";
    const StrictLoad LOADED = StrictLoad::LOADED, FAULT = StrictLoad::FAULT, UNSURE = StrictLoad::UNSURE;
    struct Row {
        const char* bytes;
        StrictLoad outcome;
        const char* note;
    } rows[] = {
        {"<r a=\"\x82\xa0\x83\x4a\"/>", LOADED, "a value of pairs"},
        {"<r a=\"\x81\x45\" b=\"\xb1\x80\xa0\xfd\"/>", LOADED, "the middle dot, half-width katakana, single bytes"},
        {"<r a=\"&amp;\x82\xa0&#65;\"/>", LOADED, "references beside pairs"},
        {"<\x83\x66\x81\x5b\x83\x5e><\x83\x66\x81\x5b/></\x83\x66\x81\x5b\x83\x5e>", LOADED,
         "names whose pairs end in \"[\""},
        {"<a\x81\x5d></a\x81\x5d>", LOADED, "a name whose pair ends in \"]\""},
        {"<r><![CDATA[\x81]]><b/>]]></r>", LOADED, "a \"]\" of a pair before \"]>\" ends no CDATA section"},
        {"<r><![CDATA[\x82\xa0]]><!--\x82\xa0--><?p \x82\xa0?>\x82\xa0</r>", LOADED, "pairs in every node"},
        {"<r>\x82\xa0</r><s/>", FAULT, "a second element after pairs"},
        {"<a\x82\xa0></a\x82\xa1>", UNSURE, "names of pairs that differ"},
        {"<a\x87\x90></a\x81\xe0>", UNSURE, "pairs that differ and decode alike"},
        {"<r a=\"\x82\"/>", UNSURE, "a lead byte before the closing quote"},
        {"<r>\x82</r>", UNSURE, "a lead byte before \"<\""},
        {"<r></r\x82>", UNSURE, "a lead byte before \">\""},
        {"<r><!--\x82--></r>", UNSURE, "a lead byte before \"-\""},
        {"<?p \x82?><r/>", UNSURE, "a lead byte before \"?\""},
        {"<r/>\x82", UNSURE, "a lead byte at the end"},
        {"<r a=\"\x82\"></r><s/>", UNSURE, "a fault after a lead byte that takes a quote"},
        {"<r a=\"\x82\x7f\"/>", UNSURE, "a pair that maps to the default character"},
        {"<\x95\x5c/>", LOADED, "a name whose pair ends in \"\\\\\""},
        {"<r \x83\x66\x81\x5b=\"1\" a\x81]b=\"2\"/>", LOADED, "attribute names whose pairs end in \"[\" or \"]\""},
        {"<\x83\x5c\x83\x74\x83\x67 \x83\x5c=\"\x83\x5c\"></\x83\x5c\x83\x74\x83\x67>", LOADED,
         "names and values of pairs that end in \"\\\\\""},
        {"<r a]=\"1\"/>", UNSURE, "a \"]\" of its own in an attribute name"},
        {"<a\\\x95\x5c/>", UNSURE, "a \"\\\\\" of its own before a pair in a name"},
        {"<r><h a=\"\" a=\"\x82\" b=\"\"/></r>", UNSURE,
         "a lead byte that takes the quote in the value of a repeated name, which is left out"},
        {"<r><h a=\"1\" a=\"\x82\xa0\"/></r>", LOADED, "a value of pairs left out for a repeated name"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ShiftJisOutcome(row.bytes), row.outcome) << row.note;
        EXPECT_EQ(BytesLoaderDifference(SHIFT_JIS, row.bytes), "") << row.note;
    }
}

// Values that are not ASCII, decoded where they go in the element's piece
// (sized for their bytes, the rest given back): of every length around the
// sixteen units a piece may write past its end, with references, in name
// order apart from the tag's, beside children and siblings; and a value
// that does not decode after others that did.
std::vector<std::string> TextsOfValues(const std::string& piece) {
    const auto repeat = [](const std::string& part, size_t n) {
        std::string text;
        for (size_t i = 0; i < n; ++i) text += part;
        return text;
    };
    std::vector<std::string> made;
    for (size_t n : {0, 1, 5, 7, 8, 9, 15, 16, 17, 31, 33, 200, 21000}) {
        const std::string v = repeat(piece, n);
        made.push_back("<r><e z=\"" + v + "\" m=\"a&amp;" + v + "&lt;\" a=\"" + v + "x\"><c k='" + v +
                       "'/></e><a_longer_element_name q=\"" + v + "\"/><b/></r>");
    }
    // Enough siblings of varied sizes to fill several blocks.
    std::string siblings = "<r>";
    for (size_t i = 0; i < 3000; ++i) {
        siblings += "<s b=\"" + repeat(piece, i % 23) + "\" a=\"" + repeat(piece, i % 5) + "&#65;\"/>";
    }
    made.push_back(siblings + "</r>");
    return made;
}

TEST(StrictLoader, AgreesOnUtf8ValuesDecodedInPlace) {
    const auto utf8Outcome = [](const std::string& bytes) {
        COwnedReference<CImplQorXMLObject> root;
        const auto* begin = reinterpret_cast<const unsigned char*>(bytes.c_str());
        return LoadStrictUtf8(begin, begin + bytes.size(), root);
    };
    for (const char* piece :
         {"\xd0\x9f", "\xe6\x97\xa5", "\xf0\x9f\x98\x80", "\xc3\xa9 ", "a\xd0\x9f", "\xd0\x9c\xd0\xbe\xd1\x81 "}) {
        for (const std::string& text : TextsOfValues(piece)) {
            EXPECT_EQ(utf8Outcome(text), StrictLoad::LOADED) << piece << " " << text.size();
            EXPECT_EQ(Utf8LoaderDifference(text), "") << piece << " " << text.size();
        }
    }
    for (const char* bytes : {"<r><e a=\"\xd0\x9f\" b=\"\xff\"/><f x=\"1\"/></r>",
                              "<r><e b=\"\xd0\x9f\" a=\"x\xc3\"><c/></e></r>",
                              "<r><e a=\"\xd0\x9f\" b=\"\xed\xa0\x80\"/></r>",
                              // After values that need no decoding, and between them.
                              "<r><e a=\"x\" b=\"&amp;\" c=\"\xe6\x97\"/></r>",
                              "<r><e a=\"x\" b=\"\xc0\xaf\" c=\"y\"><c/></e></r>"}) {
        EXPECT_EQ(utf8Outcome(bytes), StrictLoad::UNSURE) << bytes;
        EXPECT_EQ(Utf8LoaderDifference(bytes), "") << bytes;
    }
}

// Values whose closing quote, "&" or byte above 0x7F lies at each place
// around the end of the thirty-two bytes the pass looks at from the space
// before a name, after names of several lengths.
TEST(StrictLoader, AgreesOnValuesEndingAroundTheFirstBytesOfTheirAttribute) {
    for (size_t nameLength : {1, 4, 14, 15}) {
        for (size_t length = 0; length <= 40; ++length) {
            for (const char* piece : {"", "&amp;", "\xd0\x9f", "&lt;\xe6\x97\xa5"}) {
                for (bool atEnd : {false, true}) {
                    std::string value(length, 'v');
                    value.insert(atEnd ? value.size() : 0, piece);
                    const std::string text = "<r><e " + std::string(nameLength, 'n') + "=\"" + value + "\" b=\"" + value +
                                             "\"/></r>" + std::string(40, ' ');
                    EXPECT_EQ(Utf8LoaderDifference(text), "") << text;
                    EXPECT_EQ(BytesLoaderDifference(SHIFT_JIS, text), "") << text;
                }
            }
        }
    }
}

// Every attribute count up to past the largest the byte pass sorts in one
// step, in many orders, with names told apart early, late or only past
// their eighth byte, values of many lengths with a reference or a wide
// character anywhere in them, and the tag's end near the end of the text
// or far from it.
TEST(StrictLoader, AgreesOnEveryAttributeCountInAnyOrder) {
    static const char* const names[] = {"id",   "a",   "b1", "code", "zeta",     "title",    "abcdefgh",
                                        "abcdefgi", "n", "owner", "m", "x:y", "q_", "street",
                                        "city", "k",   "Z"};
    constexpr size_t NAMES = sizeof(names) / sizeof(names[0]);
    std::mt19937 random(16);
    for (size_t count = 1; count <= NAMES; ++count) {
        for (int order = 0; order < 24; ++order) {
            std::vector<size_t> picked(NAMES);
            std::iota(picked.begin(), picked.end(), size_t(0));
            std::shuffle(picked.begin(), picked.end(), random);
            std::string tag = "<r><e";
            for (size_t k = 0; k < count; ++k) {
                std::string value(random() % 70, 'v');
                static const char* const pieces[] = {"", "", "&amp;", "\xd0\x9f", "&lt;\xe6\x97\xa5"};
                value.insert(random() % (value.size() + 1), pieces[random() % 5]);
                tag += std::string(" ") + names[picked[k]] + "=\"" + value + "\"";
            }
            tag += "/>";
            for (const std::string& text : {tag + "</r>", tag + "<f/>                </r>"}) {
                COwnedReference<CImplQorXMLObject> root;
                const auto* begin = reinterpret_cast<const unsigned char*>(text.c_str());
                EXPECT_EQ(LoadStrictUtf8(begin, begin + text.size(), root), StrictLoad::LOADED) << text;
                EXPECT_EQ(Utf8LoaderDifference(text), "") << text;
                EXPECT_EQ(BytesLoaderDifference(SHIFT_JIS, text), "") << text;
            }
        }
    }
}

// Attribute names holding, at each place of their first eighteen bytes, a
// byte that the quick look for a name's end stops at though it ends no name
// (a digit, "-", ".", ":", a control byte, a byte above 0x7F) or one that
// ends it ("[", "]", "/", a quote, a space), with "=" right after or spaces
// around it, the name going on after it or ending there, one space or more
// before the next; after an attribute named by the bytes before it, which
// a request such as "x[]" names too.
TEST(StrictLoader, AgreesOnNamesHoldingBytesThatMayEndThem) {
    for (const char* odd : {"7", "-", ".", ":", "\x01", "\x1f", "\x7f", "\xc3\xa9", "\xd0", "[]", "[@a]", "]", "/",
                            "'", " "}) {
        for (size_t place = 1; place <= 18; ++place) {
            const std::string before(place, 'n');
            for (const std::string& name : {before + odd + std::string(18 - place, 'n'), before + odd}) {
                for (const char* equals : {"=", " = "}) {
                    const std::string text = "<r><e " + before + "=\"1\" " + name + equals + "\"2\"\n\tb=\"3\"/><f " +
                                             name + "=\"4\"></f></r>" + std::string(40, ' ');
                    EXPECT_EQ(Utf8LoaderDifference(text), "") << text;
                    EXPECT_EQ(BytesLoaderDifference(SHIFT_JIS, text), "") << text;
                    EXPECT_EQ(TextLoaderDifference(Latin1(text)), "") << text;
                }
            }
        }
    }
}

// Tag names holding, at each place of their first eighteen bytes, a byte
// that the quick look for a tag name's end stops at though it ends no name,
// or one that makes the name one the usual rules do not read ("\\", ";",
// "!", a quote, "=", "?"), in start and end tags, with and without
// attributes.
TEST(StrictLoader, AgreesOnTagNamesHoldingBytesThatMayEndThem) {
    for (const char* odd : {"7", "-", ".", ":", "\x01", "\x7f", "\xc3\xa9", "\xd0", "\\", ";", "!", "\"", "'", "=",
                            "?", "[1]"}) {
        for (size_t place = 1; place <= 18; ++place) {
            const std::string name = std::string(place, 't') + odd + std::string(18 - place, 't');
            for (const char* attributes : {"", " a=\"1\""}) {
                const std::string text = "<r><" + name + attributes + "/><" + name + attributes + "><e/></" + name +
                                         "></r>" + std::string(40, ' ');
                EXPECT_EQ(Utf8LoaderDifference(text), "") << text;
                EXPECT_EQ(BytesLoaderDifference(SHIFT_JIS, text), "") << text;
                EXPECT_EQ(TextLoaderDifference(Latin1(text)), "") << text;
            }
        }
    }
}

// Siblings of one text whose names repeat those of an earlier tag of the
// same count, in the same order or another, and ones that share their
// first bytes or repeat a name; first from a few shapes, then from so many
// that repeats are given up on, then from the few again.
TEST(StrictLoader, AgreesOnSiblingsWhoseNamesRepeatOrNearlyRepeat) {
    static const char* const names[] = {"id", "a", "abcdefgh", "abcdefgi", "abcdefg", "code", "x:y", "Z", "a"};
    constexpr size_t NAMES = sizeof(names) / sizeof(names[0]);
    std::mt19937 random(21);
    const auto shape = [&] {
        std::vector<size_t> picked(NAMES);
        std::iota(picked.begin(), picked.end(), size_t(0));
        std::shuffle(picked.begin(), picked.end(), random);
        picked.resize(1 + random() % 8);
        return picked;
    };
    std::vector<std::vector<size_t>> few;
    for (int i = 0; i < 6; ++i) few.push_back(shape());
    std::string text = "<r>";
    const auto add = [&](const std::vector<size_t>& picked) {
        text += "<e";
        for (size_t k : picked) text += std::string(" ") + names[k] + "=\"" + std::to_string(random() % 1000) + "\"";
        text += random() % 4 == 0 ? "><f k=\"1\"/></e>" : "/>";
    };
    for (int i = 0; i < 200; ++i) add(few[random() % few.size()]);
    for (int i = 0; i < 400; ++i) add(shape());
    for (int i = 0; i < 200; ++i) add(few[random() % few.size()]);
    text += "</r>";
    COwnedReference<CImplQorXMLObject> root;
    const auto* begin = reinterpret_cast<const unsigned char*>(text.c_str());
    EXPECT_EQ(LoadStrictUtf8(begin, begin + text.size(), root), StrictLoad::LOADED);
    EXPECT_EQ(Utf8LoaderDifference(text), "");
    EXPECT_EQ(BytesLoaderDifference(SHIFT_JIS, text), "");
}

TEST(StrictLoader, AgreesOnShiftJisValuesDecodedInPlace) {
    if (platform::ConversionTable(SHIFT_JIS) == nullptr) GTEST_SKIP() << "the system converts Shift_JIS here";
    for (const char* piece : {"\x82\xa0", "\x83\x4a\x81\x5c", "\xb1", "a\x82\xa0", "\x84\x40\x84\x70 "}) {
        for (const std::string& text : TextsOfValues(piece)) {
            EXPECT_EQ(ShiftJisOutcome(text), StrictLoad::LOADED) << piece << " " << text.size();
            EXPECT_EQ(BytesLoaderDifference(SHIFT_JIS, text), "") << piece << " " << text.size();
        }
    }
    for (const char* bytes : {"<r><e a=\"\x82\xa0\" b=\"\x82\x7f\"/><f x=\"1\"/></r>",
                              "<r><e b=\"\x82\xa0\" a=\"x\x82\"><c/></e></r>"}) {
        EXPECT_EQ(ShiftJisOutcome(bytes), StrictLoad::UNSURE) << bytes;
        EXPECT_EQ(BytesLoaderDifference(SHIFT_JIS, bytes), "") << bytes;
    }
}

// A byte of some code pages decodes to a zero unit, where the decoded text
// ends for the loader: the byte pass leaves it to the text.
TEST(StrictLoader, AgreesWhereAByteDecodesToAZeroUnit) {
    constexpr uint32_t KOREAN_WANSUNG = 20949;
    if (platform::ConversionTable(KOREAN_WANSUNG) == nullptr) GTEST_SKIP() << "the system converts it here";
    for (const char* bytes : {"<r>\xc9</r>", "<r a=\"\xc9\"/>", "<r><c/>\xc9<c/></r>"}) {
        EXPECT_EQ(BytesLoaderDifference(KOREAN_WANSUNG, bytes), "") << bytes;
    }
}

// Random texts from pieces that each shape of tag, declaration and text is
// made of, nested or not; most are not well-formed, many are.
class CRandomText {
public:
    explicit CRandomText(uint32_t seed) : generator(seed) {}

    std::string Make() {
        std::string text;
        if (Chance(4)) text += Pick({"<?xml version=\"1.0\"?>", "<!-- c -->", " \r\n", "<!DOCTYPE r>"});
        Element(text, 0);
        if (Chance(4)) text += Pick({"<!-- tail -->", " ", "<?p?>", "<x/>", "</r>", "t"});
        // A few are cut or have a unit changed anywhere.
        if (Chance(6) && !text.empty()) text.resize(Below(text.size()));
        if (Chance(6) && !text.empty()) text[Below(text.size())] = Pick({"<", ">", "\"", "'", "=", "/", " ", "&", "\xc3"})[0];
        return text;
    }

private:
    void Element(std::string& text, int depth) {
        const std::string name = Name();
        text += "<" + name;
        const int attributes = int(Below(5));
        for (int i = 0; i < attributes; ++i) text += Attribute();
        if (Chance(6)) text += Pick({" ", "\t", "\n"});
        if (depth > 4 || Chance(3)) {
            text += Pick({"/>", "/>", " />", "/ >", "/>x"});
            return;
        }
        text += ">";
        const int children = int(Below(4));
        for (int i = 0; i < children; ++i) {
            if (Chance(3)) text += Pick({"text", " &amp; ", "a>b", "<!-- -- -->", "<![CDATA[<x>]]>",
                                          "<?pi x?>", "\xc3\xa9\xe4\xb8\xad", "\xff"});
            Element(text, depth + 1);
        }
        text += Chance(12) ? "</" + Name() + ">" : Chance(12) ? std::string() : "</" + name + ">";
    }

    std::string Name() {
        static const char* const names[] = {"a", "b", "ab", "a[1]", "a:b", "x=y", "\xc3\xa9",
                                            "n\xe4\xb8\xad", "a\"b", "r", "_", "a;b", "{}"};
        return Pick(names);
    }

    std::string Attribute() {
        static const char* const values[] = {"\"1\"", "'2'", "\"x>y\"", "\"&amp;&#65;\"", "\"\"",
                                             "1", "\"a'b\"", "'a\"b'", "\"\xc3\xa9&lt;\""};
        static const char* const names[] = {"k", "k", "x", "x[1]", "y]", "l:m", "\xce\xb1", "?", "a\"b",
                                            "abcdefgh", "abcdefghi", "abcdefghj", "abcdefg"};
        std::string attribute = Pick({" ", "  ", "\n", ""}) + std::string(Pick(names));
        if (Chance(8)) return attribute;
        attribute += Pick({"=", " = ", "=\t", "=="});
        return attribute + Pick(values);
    }

    template <size_t N>
    const char* Pick(const char* const (&items)[N]) {
        return items[Below(N)];
    }
    const char* Pick(std::initializer_list<const char*> items) { return items.begin()[Below(items.size())]; }
    size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(generator); }
    bool Chance(size_t oneIn) { return Below(oneIn) == 0; }

    std::mt19937 generator;
};

TEST(StrictLoader, AgreesOnGeneratedTexts) {
    CRandomText generator(14);
    int loaded = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string text = generator.Make();
        const std::string units = TextLoaderDifference(Latin1(text));
        const std::string bytes = Utf8LoaderDifference(text);
        const std::string sjis = BytesLoaderDifference(SHIFT_JIS, text);
        ASSERT_EQ(units, "") << text;
        ASSERT_EQ(bytes, "") << text;
        ASSERT_EQ(sjis, "") << text;
        CImplQorXMLObject* probe = new CImplQorXMLObject();
        loaded += probe->LoadXml(Latin1(text).c_str());
        probe->Release();
    }
    // Both outcomes are well represented.
    EXPECT_GT(loaded, 2000);
    EXPECT_LT(loaded, 18000);
}

// Generated texts with Shift_JIS bytes put anywhere: pairs, pairs whose
// second byte is "[", "\\" or "]", pairs that decode alike, lead bytes before
// markup.
TEST(StrictLoader, AgreesOnGeneratedShiftJisTexts) {
    if (platform::ConversionTable(SHIFT_JIS) == nullptr) GTEST_SKIP() << "the system converts Shift_JIS here";
    static const char* const pieces[] = {"\x82\xa0", "\x81\x5b", "\x81\x5c", "\x81\x5d", "\x95\x5c",
                                         "\x87\x90", "\x81\xe0", "\xb1",     "\x80",     "\x81\x45",
                                         "\x82",     "\x82\x7f", "\xfc\xfc", "]]"};
    CRandomText generator(932);
    std::mt19937 random(932);
    size_t decided = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text = generator.Make();
        for (int k = int(random() % 4); k > 0; --k) {
            text.insert(random() % (text.size() + 1), pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))]);
        }
        ASSERT_EQ(BytesLoaderDifference(SHIFT_JIS, text), "") << text;
        if (ShiftJisOutcome(text) != StrictLoad::UNSURE) ++decided;
    }
    // As many as over UTF-8 (a tenth: the pieces make many tags of unusual
    // shape) are decided by the byte pass itself.
    EXPECT_GT(decided, 1000u);
}

// LoadFile, which reads UTF-8 and table code pages as bytes, against the
// tolerant load of what the file reader decodes: every corpus file as it is
// (UTF-8, or else the ANSI code page), as UTF-8 with a mark, and declared
// Shift_JIS.
TEST(StrictLoader, AgreesOnEveryCorpusFileLoadedFromAFile) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qor-strict-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "file.xml").string();
    const WideString widePath(path.begin(), path.end());
    CRandomText generator(17);
    std::vector<std::string> inputs;
    for (const char* folder : {"/fuzz/corpus", "/fuzz/regressions", "/examples/samples"}) {
        for (const std::string& file : FilesIn(SOURCE_DIR + folder)) inputs.push_back(Contents(file));
    }
    for (int i = 0; i < 500; ++i) inputs.push_back(generator.Make());
    for (const std::string& bytes : inputs) {
        for (const std::string& written :
             {bytes, "\xEF\xBB\xBF" + bytes, "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>" + bytes}) {
            std::ofstream(path, std::ios::binary) << written;
            ASSERT_EQ(fuzz::FileLoaderDifference(widePath.c_str()), "") << written;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// A UTF-16 file, whose text LoadFile reads as UTF-8 bytes when they are
// smaller and decode to the same text, in either byte order: texts of every
// kind of unit, and those it must read as they are (U+FFFD, a lone half of
// a pair, mostly Japanese).
TEST(StrictLoader, AgreesOnUtf16FilesReadAsUtf8) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qor-strict16-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "file.xml").string();
    const WideString widePath(path.begin(), path.end());
    std::vector<WideString> texts = {
        QT("<r a=\"1\" b='\u00e9\u0416\u3042'><c/></r>"),
        QT("<r a=\"\U0001F600\"/>"),
        QT("<r a=\"\uFFFD\"/>"),
        QT("<r a=\"&amp;\"><!-- \u3042 --><![CDATA[\u0416]]><?p \u00e9?></r>"),
        QT("<r a=\"\u3042\u3044\u3046\u3048\u304a\u304b\u304d\u304f\u3051\u3053\"/>"),
        QT("<r></s>"),
        QT("<!DOCTYPE r><r/>"),
        QT("<\u3042 \u3044=\"\u3046\"></\u3042>"),
    };
    WideString lone = QT("<r a=\"x\"/>");
    lone[6] = WideChar(0xD800);
    texts.push_back(lone);
    CRandomText generator(16);
    for (int i = 0; i < 300; ++i) {
        const std::string bytes = generator.Make();
        texts.push_back(fuzz::DecodedBytes(platform::CP_UTF8, bytes));
    }
    for (const WideString& text : texts) {
        for (const bool big : {false, true}) {
            std::string written = big ? "\xFE\xFF" : "\xFF\xFE";
            for (const WideChar unit : text) {
                const char low = char(unit & 0xFF), high = char(unit >> 8);
                written += big ? std::string{high, low} : std::string{low, high};
            }
            std::ofstream(path, std::ios::binary) << written;
            ASSERT_EQ(fuzz::FileLoaderDifference(widePath.c_str()), "") << fuzz::Narrow(text);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

}  // namespace
}  // namespace qor
