// SPDX-License-Identifier: MIT
// UTF-8 through the system conversion pair: valid text both ways, the
// replacement of invalid input, and the sizes of long ASCII and mixed runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/qor_text.h"
#include "platform/codepages/code_page_conversion.h"
#include "platform/codepages/utf8_text.h"

namespace {

using qor::WideChar;
using qor::WideString;
using qor::platform::CP_UTF8;
using qor::platform::MultiByteToWideChar;
using qor::platform::WideCharToMultiByte;

// Counts first and then converts into a string of exactly that size, so a conversion that needs
// spare room, or whose count differs from what it writes, fails here.
WideString Decode(const std::string& bytes) {
    const int count = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    WideString units(size_t(count), WideChar(0));
    const int written =
        MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), units.data(), count);
    EXPECT_EQ(written, count);
    return units;
}

// Same two steps as Decode, in the other direction: the count from the null-destination call is
// the whole room given to the second call.
std::string Encode(const WideString& units) {
    const int count = WideCharToMultiByte(CP_UTF8, 0, units.data(), int(units.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string bytes(size_t(count), '\0');
    const int written = WideCharToMultiByte(CP_UTF8, 0, units.data(), int(units.size()),
                                            bytes.data(), count, nullptr, nullptr);
    EXPECT_EQ(written, count);
    return bytes;
}

// Checked from bytes to units only, because a replaced sequence cannot be turned back: many
// different inputs end as the same U+FFFD.
struct DecodeCase {
    std::string bytes;
    WideString units;
    const char* note;
};

TEST(Utf8Conversion, ReplacesInvalidSequencesAsTheSystemDoes) {
    // Literals such as "\xC3" "A" are split because a hex escape would otherwise take the 'A' as
    // another digit. The number of U+FFFD shows how far each error reaches: F4 90 80 80 gives one
    // for F4 90 and one for each trail byte left, three in all. The NUL row passes its length,
    // since a plain literal would end at the zero.
    const DecodeCase cases[] = {
        {"\xC3\xA9", QT("\u00E9"), "two-byte form"},
        {"\xF0\x9F\x98\x80", QT("\U0001F600"), "four-byte form becomes a pair"},
        {"\xEF\xBB\xBF" "A", QT("\uFEFFA"), "a byte-order mark is kept"},
        {"\x80", QT("\uFFFD"), "lone continuation byte"},
        {"\xC3" "A", QT("\uFFFDA"), "cut two-byte form keeps the next byte"},
        {"\xE2\x82", QT("\uFFFD"), "cut three-byte form at the end is one replacement"},
        {"\xE2\x28\xA1", QT("\uFFFD(\uFFFD"), "bad second byte"},
        {"\xC0\x80", QT("\uFFFD\uFFFD"), "C0 never starts a sequence"},
        {"\xE0\x80\x80", QT("\uFFFD\uFFFD"), "overlong three-byte form takes its second byte"},
        {"\xED\xA0\x80", QT("\uFFFD\uFFFD"), "encoded surrogate takes its second byte"},
        {"\xF4\x90\x80\x80", QT("\uFFFD\uFFFD\uFFFD"), "beyond U+10FFFF leaves its third byte"},
        {"\xF0\x80\x80\x80", QT("\uFFFD\uFFFD\uFFFD"), "overlong four-byte form"},
        {"\xF8\x88\x80\x80\x80", QT("\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"), "no five-byte forms"},
        {"\xF0\x9F\x98", QT("\uFFFD"), "cut four-byte form at the end"},
        {"\xF0\x9F\x98" "A", QT("\uFFFDA"), "cut four-byte form before ASCII"},
        {std::string("a\0b", 3), WideString(QT("a\0b"), 3), "NUL is an ordinary byte"},
    };
    for (const DecodeCase& row : cases) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(Decode(row.bytes), row.units);
    }
}

TEST(Utf8Conversion, WritesLoneSurrogatesAsReplacementCharacters) {
    const WideChar high[] = {0xD800};
    const WideChar highThenA[] = {0xD800, QT('A')};
    const WideChar lowThenHigh[] = {0xDC00, 0xD800};
    EXPECT_EQ(Encode(WideString(high, 1)), "\xEF\xBF\xBD");
    EXPECT_EQ(Encode(WideString(highThenA, 2)), "\xEF\xBF\xBD" "A");
    EXPECT_EQ(Encode(WideString(lowThenHigh, 2)), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(Encode(QT("\U0001F600")), "\xF0\x9F\x98\x80");
    // U+FFFF is a noncharacter but not a surrogate, so it keeps its own three bytes and is not
    // replaced.
    EXPECT_EQ(Encode(QT("\uFFFF")), "\xEF\xBF\xBF");
    // U+0800 is the smallest value that needs three bytes, placed right after a two-byte unit.
    EXPECT_EQ(Encode(QT("\u00E9\u0800")), "\xC3\xA9\xE0\xA0\x80");
}

// Long runs cross the eight-byte steps of the ASCII scan at every offset.
TEST(Utf8Conversion, RoundTripsMixedTextAtEveryAlignment) {
    // Twenty prefixes move the first non-ASCII unit through more than two whole eight-byte steps,
    // and the run of 17 after it makes the scan start again from a shifted position.
    for (size_t prefix = 0; prefix < 20; ++prefix) {
        SCOPED_TRACE(prefix);
        const WideString text = WideString(prefix, QT('x')) + QT("\u00E9") +
                                WideString(17, QT('y')) + QT("\u20AC\U0001F600z");
        const std::string bytes = Encode(text);
        // After the prefix: 2 bytes for U+00E9, 17 letters, 3 for U+20AC, 4 for the pair and 1 for
        // 'z', so an empty prefix gives 27.
        EXPECT_EQ(bytes.size(), prefix + 2 + 17 + 3 + 4 + 1);
        EXPECT_EQ(Decode(bytes), text);
    }
}

// The count of a text whose UTF-8 holds no U+FFFD is the encoder's; any
// other text has none. Each piece goes at every place of a
// text of 16-unit blocks, a pair across a block's end among them.
TEST(Utf8Conversion, CountsOnlyTextWhoseBytesHoldNoReplacementCharacter) {
    // Thirty units with no surrogate among them, so an inserted half stays alone wherever it goes.
    // The text mixes the edges of the one-, two- and three-byte ranges, and U+FFFE is there as a
    // near miss for U+FFFD.
    const WideString base =
        QT("ab\u00E9\u0416\u4E2Dxyz\u07FF\u0800\u007F\u0080 q\uFFFEr\uE000s\u0001tuvw1234567");
    const WideChar highAlone[] = {0xD800};
    const WideChar lastHighAlone[] = {0xDBFF};
    const WideChar lowAlone[] = {0xDC00};
    const WideChar lowThenHigh[] = {0xDFFF, 0xDBFF};
    const WideChar highThenAscii[] = {0xD83D, QT('x')};
    const WideChar zero[] = {0};
    const struct {
        WideString piece;
        const char* note;
    } rows[] = {
        {QT(""), "nothing"},
        {QT("\U0001F600"), "a pair"},
        {QT("\U0010FFFF\U00010000"), "two pairs at the ends of the range"},
        {QT("\uFFFD"), "U+FFFD"},
        {QT("\uFFFC\uFFFF\uD7FF"), "next to U+FFFD and the surrogates"},
        {WideString(highAlone, 1), "a first half alone"},
        {WideString(lastHighAlone, 1), "the last first half alone"},
        {WideString(lowAlone, 1), "a second half alone"},
        {WideString(lowThenHigh, 2), "halves the wrong way round"},
        {WideString(highThenAscii, 2), "a first half before ASCII"},
        {WideString(zero, 1), "a zero unit"},
    };
    for (const auto& row : rows) {
        // The bound is inclusive so that the piece is also appended at the very end, where a first
        // half has nothing after it. At 15 a pair has its halves in units 15 and 16, on either
        // side of a block's end.
        for (size_t at = 0; at <= base.size(); ++at) {
            SCOPED_TRACE(std::string(row.note) + " at " + std::to_string(at));
            const WideString text = base.substr(0, at) + row.piece + base.substr(at);
            const std::string bytes = Encode(text);
            size_t count = 0;
            // The encoder's output decides the expected answer. EF can only be a lead byte, so the
            // search matches nothing but a whole U+FFFD, whether it stood in the text or replaced
            // a lone half; the count must be refused for both.
            if (bytes.find("\xEF\xBF\xBD") == std::string::npos) {
                EXPECT_TRUE(qor::platform::CountUtf8OfExactText(text.data(), text.size(), &count));
                EXPECT_EQ(count, bytes.size());
            } else {
                EXPECT_FALSE(qor::platform::CountUtf8OfExactText(text.data(), text.size(), &count));
            }
        }
    }
}

TEST(Utf8Conversion, FailsWhenTheDestinationIsOneUnitShort) {
    const std::string bytes = "abc\xF0\x9F\x98\x80";
    WideChar units[8] = {};
    // Three letters and a pair make 5 units, so a room of 5 is exactly enough; a room of 2 runs
    // out within the letters, and the refusal is a return of 0.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), units, 5), 5);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), units, 2), 0);
    // Long ASCII runs go in blocks; the room must be checked inside them.
    const std::string ascii(40, 'a');
    WideChar wide[40];
    // This call must come first: it fills wide, which is the source of the encoding calls further
    // down.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, ascii.data(), 40, wide, 40), 40);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, ascii.data(), 40, wide, 39), 0);
    // 17 is one more than two eight-byte steps, so the room ends just after a step, while 39 lacks
    // only the last unit.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, ascii.data(), 40, wide, 17), 0);
    char narrow[40];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, 40, narrow, 40, nullptr, nullptr), 40);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, 40, narrow, 39, nullptr, nullptr), 0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, 40, narrow, 9, nullptr, nullptr), 0);
    char out[8] = {};
    const WideString text = QT("ab\u20AC");
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text.data(), 3, out, 5, nullptr, nullptr), 5);
    // The letters take 2 of the 4 bytes and U+20AC needs 3, so the call must fail and not stop
    // after the letters.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text.data(), 3, out, 4, nullptr, nullptr), 0);
}

#if !defined(_WIN32)
// Where the reference is silent and Wine's model of the system loses text,
// the library's own codec keeps it: a sequence cut off by the end of the
// input covers only its own bytes, and a pair that does not fit is not
// written in half.
TEST(Utf8Conversion, LosesNothingAtTheEdgesWhereTheReferenceIsSilent) {
    // E2 asks for two more bytes, but 'A' is no trail byte: it ends the sequence and stays as
    // text, even though the input is too short to have completed the form.
    EXPECT_EQ(Decode("\xE2" "A"), QT("\uFFFDA"));
    EXPECT_EQ(Decode("\xF0\x9F" "AB"), QT("\uFFFDAB"));
    const std::string bytes = "abc\xF0\x9F\x98\x80";
    WideChar units[8] = {};
    // After "abc" one unit is free, enough for the first half of the pair only; the answer has to
    // be 0, not 4.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), units, 4), 0);
}
#endif

}  // namespace
