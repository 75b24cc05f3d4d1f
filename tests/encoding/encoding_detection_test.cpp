// SPDX-License-Identifier: MIT
// The declared encoding of a text, the UTF-8 test and the probe of a file's
// first bytes.
#include <gtest/gtest.h>

#include "common/qor_text.h"

#include <string>
#include <vector>

#include "encoding/byte_order_marks.h"
#include "encoding/encoding_detection.h"
#include "engine/xml_doc.h"

namespace {

using qor::WideString;
using Bytes = std::vector<unsigned char>;

// One text and the encoding name the search must give for it. An empty expected string means that
// the search names no encoding.
struct DeclarationCase {
    const qor::WideChar* text;
    const qor::WideChar* expected;
    const char* note;
};

// The parts are joined as adjacent string literals, so content has to be a literal itself. The tag
// closes neither head nor html, which lets a row end right after it or place two of them side by
// side.
#define META(content) "<meta http-equiv=\"Content-Type\" content=\"" content "\">"

// The rows fix where the search stops as well as what it finds. A first Content-Type meta of plain
// "text/html" ends it, so the koi8-r in the second one is not reported. A meta with no http-equiv,
// or with another one, is stepped over and the z behind it is found.
TEST(FindDeclaredEncoding, ReadsTheDeclarationOrTheMetaCharset) {
    const DeclarationCase cases[] = {
        {QT("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>"), QT("ISO-8859-1"), "as written"},
        {QT("<?XML VERSION=\"1.0\" ENCODING=\"ISO-8859-1\"?>"), QT("ISO-8859-1"), "keywords in any case"},
        {QT("<?xml encoding='Shift_JIS' version=\"1.0\"?>"), QT("Shift_JIS"), "at any place, apostrophes"},
        {QT("<?xml version=\"1.0\" encoding=utf-8 ?>"), QT("utf-8"), "unquoted value"},
        {QT("<?xml encoding=\" x \"?>"), QT(" x "), "no trimming inside the quotes"},
        {QT(" <?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"), QT(""), "one space before it"},
        {QT("<!-- c --><?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"), QT(""), "a comment before it"},
        {QT("<?xml version=\"1.0\"?><html><head>" META("text/html; charset=koi8-r")), QT(""),
         "a declaration without encoding ends the search"},
        {QT("<?xml-stylesheet href=\"s\"?><a/>"), QT(""), "another target is passed over"},
        {QT("<html><head>" META("text/html; charset=windows-1251") "</head></html>"),
         QT("windows-1251"), "the meta charset"},
        {QT("<HTML><HEAD><META HTTP-EQUIV=\"content-type\" CONTENT=\"text/html;CHARSET = koi8-r\">"),
         QT("koi8-r"), "meta keywords in any case"},
        {QT("<html><head>" META("text/html") META("text/html; charset=koi8-r")), QT(""),
         "the first Content-Type meta ends the search"},
        {QT("<html><head><meta name=\"x\" content=\"charset=y\">" META("text/html; charset=z")),
         QT("z"), "a meta without http-equiv is passed over"},
        {QT("<html><head><title>t</title></head>" META("text/html; charset=z")), QT(""),
         "nothing after the end of the head"},
        {QT("<root>" META("text/html; charset=z") "</root>"), QT(""), "the first start tag is not html"},
        {QT("<html><head><meta http-equiv=\"Content-Type\">"), QT(""), "a meta without content"},
        {QT("<html><head><meta http-equiv=\"refresh\" content=\"5; charset=x\">" META("text/html; charset=z")),
         QT("z"), "a meta with another http-equiv is passed over"},
        {QT("<html><head>" META("text/html; charset windows-1251")), QT(""), "charset without '=' names nothing"},
        {QT("<html></title><?xml version=\"1.0\" encoding=\"x\"?>" META("text/html; charset=z")), QT("z"),
         "an end tag other than head, and a declaration not at the start, are passed over"},
        {QT("<1a><?xml encoding=\"x\"?>"), QT(""), "a malformed tag ends the search"},
        {QT(""), QT(""), "an empty text"},
    };
    for (const DeclarationCase& row : cases) {
        SCOPED_TRACE(row.note);
        // The comparison is exact: the name comes back in the spelling of the text, as with
        // Shift_JIS, and with the blanks that stood inside its quotes.
        EXPECT_EQ(qor::FindDeclaredEncoding(row.text), WideString(row.expected));
    }
}

// A true result does not prove strict UTF-8, because sequences are judged by shape and not by
// value. A leading 0x80 is taken to open a two-byte sequence, so 80 80 passes while 80 41 fails
// for want of a continuation byte. For the same reason C0 80 and ED A0 80 pass.
TEST(DetectUtf8, AcceptsLooseUtf8AndRejectsCutSequences) {
    struct Row {
        Bytes bytes;
        bool expected;
        const char* note;
    } rows[] = {
        {{}, true, "an empty text"},
        {{'a', 'b', 'c'}, true, "plain ASCII"},
        {{0xC3, 0xA9}, true, "a two-byte sequence"},
        {{0xE9, 0x20}, false, "Latin-1 text"},
        {{0xE2, 0x82}, false, "cut by the end"},
        {{0xF8, 0x80, 0x80, 0x80}, false, "a byte of 0xF8 and above"},
        {{0x80, 0x41}, false, "a stray continuation byte leads, then ASCII"},
        {{0x80, 0x80}, true, "a stray continuation byte followed by one"},
        {{0xC0, 0x80}, true, "overlong form"},
        {{0xED, 0xA0, 0x80}, true, "surrogate value"},
        {{0xF4, 0x90, 0x80, 0x80}, true, "above 0x10FFFF"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        // For the empty row data() may be null and the length is 0, so the answer has to come
        // without reading a byte.
        EXPECT_EQ(qor::DetectUtf8(row.bytes.data(), static_cast<int32_t>(row.bytes.size())),
                  row.expected);
    }
}

// A declared name wins over the guess from the first byte. Without one, a leading '<' gives UTF-8
// and any other start tried here gives an empty name.
TEST(FindEncodingOfProbe, TakesTheDeclarationThenTheFirstByte) {
    // The length comes from the string object and not from a terminator, so zero bytes inside a
    // probe are passed on.
    auto probe = [](const std::string& text) {
        return qor::FindEncodingOfProbe(reinterpret_cast<const unsigned char*>(text.data()),
                                        static_cast<int32_t>(text.size()));
    };
    EXPECT_EQ(probe("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a/>"), QT("windows-1251"));
    EXPECT_EQ(probe("<root/>"), QT("UTF-8"));
    EXPECT_EQ(probe("<?xml version=\"1.0\"?><a/>"), QT("UTF-8"));
    // With no declaration and no leading '<' there is nothing to go by, and the result is empty
    // rather than a default.
    EXPECT_EQ(probe("abc"), QT(""));
    // A UTF-16 text without a mark shows the search one character at most.
    EXPECT_EQ(probe(std::string("<\0?\0x\0m\0l\0", 10)), QT("UTF-8"));
    // The explicit length 10 is needed, since a plain literal would end at its first zero byte.
    // Here that byte leads, so the '<' in second place does not count.
    EXPECT_EQ(probe(std::string("\0<\0?\0x\0m\0l", 10)), QT(""));
}

// A mark cut short matches nothing, and bytes after a full mark are ignored: FF FE 00 00 is
// reported as UTF-16LE, although UTF-32LE text can begin with the same four bytes.
TEST(ByteOrderMarkTable, MatchesWholeMarksInTableOrder) {
    struct Row {
        Bytes bytes;
        uint32_t flag;  // 0: no mark
    } rows[] = {
        {{0xEF, 0xBB, 0xBF, '<'}, qor::BOM_UTF8},
        {{0xEF, 0xBB}, 0},
        {{0xFF, 0xFE, 0x00, 0x00}, qor::BOM_UTF16LE},
        {{0xFF}, 0},
        {{0xFE, 0xFF}, qor::BOM_UTF16BE},
        {{}, 0},
    };
    for (const Row& row : rows) {
        const qor::ByteOrderMark* mark =
            qor::MatchByteOrderMark(row.bytes.data(), static_cast<int32_t>(row.bytes.size()));
        // A missing match is a null pointer, which is turned into 0 here to compare with the rows
        // that expect no mark.
        EXPECT_EQ(mark != nullptr ? mark->flag : 0u, row.flag);
    }
    for (const qor::ByteOrderMark& row : qor::ByteOrderMarkTable) {
        // Comparing addresses shows that the match is this very row. An earlier row whose mark
        // began these bytes would be returned instead and fail here.
        EXPECT_EQ(qor::MatchByteOrderMark(row.bytes, row.length), &row);
        // The extra bit 0x10 belongs to no mark, as the last check shows, and must not disturb the
        // lookup.
        EXPECT_EQ(qor::ByteOrderMarkForFlags(row.flag | 0x10), &row);
    }
    // When flags name two marks, one row is still returned, and UTF-8 goes before UTF-16BE.
    EXPECT_EQ(qor::ByteOrderMarkForFlags(qor::BOM_UTF8 | qor::BOM_UTF16BE)->flag, qor::BOM_UTF8);
    EXPECT_EQ(qor::ByteOrderMarkForFlags(0x10), nullptr);
}

}  // namespace
