// SPDX-License-Identifier: MIT
// Attribute values escaped for mark-up and decoded from references.
#include <gtest/gtest.h>

#include <iterator>
#include <random>

#include "common/qor_text.h"
#include "engine/escape.h"

namespace qor {
namespace {

// Units that no literal may hold, such as lone surrogates.
WideString Units(std::initializer_list<unsigned> units) {
    // One unit comes out per value, so a code point above the BMP has to be passed as its two
    // halves: U+1F600 as {0xD83D, 0xDE00}.
    WideString s;
    for (unsigned u : units) s.push_back(WideChar(u));
    return s;
}

WideString Unescape(const WideString& text) {
    return UnescapeMarkup(text.data(), int32_t(text.size()));
}

TEST(Escape, EscapeMarkupReplacesOnlyTheFiveMarkupCharacters) {
    struct Row {
        const WideChar* text;
        const WideChar* escaped;
        const char* note;
    } rows[] = {
        {QT("a<b & \"c\" 'd'>"), QT("a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt;"), "all five"},
        {QT("&amp;"), QT("&amp;amp;"), "an & is escaped even when it begins a reference"},
        {QT("\r\n\t\x01\u00E9\U0001F600"), QT("\r\n\t\x01\u00E9\U0001F600"),
         "line breaks, controls and non-ASCII stay as they are"},
        {QT(""), QT(""), "empty"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(EscapeMarkup(row.text), WideString(row.escaped));
        EXPECT_EQ(EscapeMarkup(WideString(row.text)), WideString(row.escaped));
        // The text "&amp;" goes to "&amp;amp;" and has to come back as "&amp;". A decoder that
        // read its own output again would end at a single "&".
        EXPECT_EQ(Unescape(EscapeMarkup(row.text)), WideString(row.text)) << "round trip";
    }
}

TEST(Escape, WriteEscapedMarkupWritesWhatEscapeMarkupReturns) {
    // Random texts, dense in the units that end a plain run (the five
    // mark-up characters, the zero that ends the text) and their neighbours,
    // or, every other round, mostly long plain runs. The form with a length
    // must give the same, up to a zero unit among its units.
    const unsigned pool[] = {u'<', u'&', u'>', u'\'', u'"', 0, u'a', u'=', u';', u'#',
                             0x3B, 0x3D, 0x3F, 0x40, 0x7F, 0x80, 0xE9, 0x263C, 0xD83D,
                             0xDE00, 0xFFFF, 0x1026, 0x2622, 0x3C00};
    // A fixed seed, with plain % instead of a standard distribution, gives the same texts on every
    // platform, so a failing round can be repeated.
    std::mt19937 random(20261223);
    for (int round = 0; round < 20000; ++round) {
        WideString text;
        const size_t length = random() % 40;
        for (size_t i = 0; i < length; ++i) {
            // The pool has 24 units. In even rounds 24 picks out of 32 come from it, about three
            // units in four; in odd rounds only 24 out of 512 do, which leaves the long plain
            // runs.
            const unsigned pick = random() % (round % 2 == 0 ? 32 : 512);
            text.push_back(WideChar(pick < std::size(pool) ? pool[pick] : random() % 0x10000));
        }
        // The text may hold zero units. The calls that take c_str() end at the first one, so the
        // expected value covers only the units before it.
        const WideString expected = EscapeMarkup(text.c_str());
        SCOPED_TRACE(testing::PrintToString(text));
        ASSERT_EQ(EscapedMarkupLength(text.c_str()), expected.size());
        // A guard unit right after the escaped text's room.
        ASSERT_LE(expected.size(), text.size() * ESCAPED_UNIT_MAX);
        WideString out(expected.size() + 1, WideChar(0x5A5A));
        WideChar* end = WriteEscapedMarkup(&out[0], text.c_str());
        ASSERT_EQ(WideString(&out[0], end), expected);
        // The guard also catches a terminating zero: the writer returns the end of its output and
        // must not put a zero there.
        ASSERT_EQ(out.back(), WideChar(0x5A5A));
        WideString counted(expected.size() + 1, WideChar(0x5A5A));
        // This form gets the full size, units after a zero included, and must still stop at the
        // same zero as the others.
        end = WriteEscapedMarkup(&counted[0], text.data(), text.size());
        ASSERT_EQ(WideString(&counted[0], end), expected);
        ASSERT_EQ(counted.back(), WideChar(0x5A5A));
    }
}

// Values too large for a surrogate pair keep only ten bits for each half. For 0xFFFFFFF, taking
// off 0x10000 leaves 0xFFEFFFF; its low ten bits give 0xDC00 + 0x3FF = 0xDFFF, and the ten bits
// above them give 0xD800 + 0x3BF = 0xDBBF.
TEST(Escape, UnescapeMarkupDecodesReferences) {
    struct Row {
        WideString text;
        WideString decoded;
        const char* note;
    } rows[] = {
        {QT("&lt;&gt;&amp;&quot;&apos;"), QT("<>&\"'"), "the five escapes"},
        {QT("&eacute;"), QT("\u00E9"), "lower-case variant of a case pair"},
        {QT("&Eacute;|&EACUTE;"), QT("\u00C9|\u00C9"), "any capital picks the capital variant"},
        {QT("&darr;&dArr;"), QT("\u2193\u21D3"), "dArr is the capital variant"},
        {QT("&alpha;&Alpha;"), QT("\u03B1\u0391"), "Greek pair"},
        {QT("&AMP;&Amp;"), QT("&&"), "names without a case pair ignore case"},
        {QT("&#65;&#x41;&#X41;"), QT("AAA"), "decimal and hexadecimal"},
        {QT("&#65abc;"), QT("A"), "units after the digits go with the reference"},
        {QT("&#x1F600;"), Units({0xD83D, 0xDE00}), "above the BMP: a surrogate pair"},
        {QT("&#55357;"), Units({0xD83D}), "a lone surrogate value is appended unchecked"},
        {QT("&#9;"), QT("\t"), "a control character"},
        {QT("&# 65;&#+65;&#x0x41;"), QT("AAA"), "leading space, a sign and 0x are read"},
        {QT("&#xFFFFFFF;"), Units({0xDBBF, 0xDFFF}), "beyond U+10FFFF the pair wraps"},
        {QT("&#-1;"), Units({0xDBBF, 0xDFFF}), "a negative value wraps the same way"},
        {QT("&#-9999999;"), Units({0xD99A, 0xDD81}), "the longest negative value"},
        {QT("&permil;&thetasym;"), QT("\u2030\u03D1"), "names of six and eight units"},
        {QT("&#00000065;"), QT("A"), "a name of nine units is still read"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(Unescape(row.text), row.decoded);
    }
}

TEST(Escape, UnescapeMarkupCopiesWhatIsNoReference) {
    const WideChar* rows[] = {
        QT("&#0;"),          QT("&#x;"),          QT("&#;"),     QT("&nosuch;"),
        QT("&lt"),           QT("&abcdefghij;"),  QT("&;"),      QT("a&b"),
        QT("&l\u00E9;"),     QT("&&"),            QT("&"),       QT("x&#xZZ;"),
        QT("&eacute"),       QT("&am"),           QT("&#000000065;"),
    };
    // These texts must come back unit for unit. Nine units is the longest name read: "#00000065"
    // decodes in the test above, while "#000000065", with ten, is copied here.
    for (const WideChar* text : rows) {
        SCOPED_TRACE(testing::PrintToString(WideString(text)));
        EXPECT_EQ(Unescape(text), WideString(text));
    }
    // After a literal "&" the rest is read again, so a reference may follow.
    EXPECT_EQ(Unescape(QT("&&lt;")), WideString(QT("&<")));
    // The unknown name x lies between the two; the second "&" has to start a reference of its own
    // and not be taken as part of that name.
    EXPECT_EQ(Unescape(QT("&x&lt;")), WideString(QT("&x<")));
}

TEST(Escape, UnescapeMarkupReadsOnlyTheGivenLength) {
    // A span inside a document: the ";" after it is not in reach.
    const WideString text = QT("v&am;rest");
    EXPECT_EQ(UnescapeMarkup(text.data(), 4), WideString(QT("v&am")));
    // Now the ";" is in reach, but "am" names no reference, so the text is copied all the same.
    EXPECT_EQ(UnescapeMarkup(text.data(), 5), WideString(QT("v&am;")));
    const WideString amp = QT("&amp;x");
    EXPECT_EQ(UnescapeMarkup(amp.data(), 4), WideString(QT("&amp")));
    EXPECT_EQ(UnescapeMarkup(amp.data(), 5), WideString(QT("&")));
    EXPECT_EQ(UnescapeMarkup(amp.data(), 0), WideString());
    const WideString nine = QT("&thetasym;");
    // The reference takes 1 + 8 + 1 = 10 units, so its ";" is the last unit in reach and still
    // counts.
    EXPECT_EQ(UnescapeMarkup(nine.data(), 10), WideString(QT("\u03D1")));
}

}  // namespace
}  // namespace qor
