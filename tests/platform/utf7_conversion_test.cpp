// SPDX-License-Identifier: MIT
// UTF-7 through the system conversion pair: base64 runs of several units,
// which the reference records only one unit at a time, and the way a run
// ends.
#include <gtest/gtest.h>

#include <string>

#include "common/qor_text.h"
#include "platform/codepages/code_page_conversion.h"

namespace {

using qor::WideChar;
using qor::WideString;
using qor::platform::CP_UTF7;
using qor::platform::MultiByteToWideChar;
using qor::platform::WideCharToMultiByte;

// Converts into a fixed array of 64 units, then asks for the count alone with a null destination;
// the two results must agree, so each decoded row also checks the counting path.
WideString Decode(const std::string& bytes) {
    WideChar units[64] = {};
    const int n = MultiByteToWideChar(CP_UTF7, 0, bytes.data(), int(bytes.size()), units, 64);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF7, 0, bytes.data(), int(bytes.size()), nullptr, 0), n);
    // A result of zero or below becomes an empty string, so a failed call shows up as a mismatch
    // in the caller and never as a huge length.
    return WideString(units, size_t(n > 0 ? n : 0));
}

std::string Encode(const WideString& units) {
    char bytes[64] = {};
    const int n = WideCharToMultiByte(CP_UTF7, 0, units.data(), int(units.size()), bytes, 64,
                                      nullptr, nullptr);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF7, 0, units.data(), int(units.size()), nullptr, 0,
                                  nullptr, nullptr),
              n);
    return std::string(bytes, size_t(n > 0 ? n : 0));
}

// Rows are used in both directions, so bytes has to be exactly what the encoder writes, closing
// '-' included; other spellings that merely decode belong in the next test.
struct Utf7Case {
    WideString units;
    std::string bytes;
    const char* note;
};

TEST(Utf7Conversion, PacksRunsOfUnitsIntoOneBase64Run) {
    // In the first row 00A3 20AC is 32 bits: five whole sextets and two bits left, padded with
    // four zeros to make the final 'A'. Three units are 48 bits, eight sextets with no padding.
    const Utf7Case cases[] = {
        {QT("\u00A3\u20AC"), "+AKMgrA-", "two units share their bits"},
        {QT("A\u2262\u0391."), "A+ImIDkQ-.", "a run always ends with '-'"},
        {QT("Hi Mom -\u263A-!"), "Hi Mom -+Jjo--+ACE-", "'!' is not written directly"},
        {QT("\U0001F600"), "+2D3eAA-", "a surrogate pair in one run"},
        {QT("1+1"), "1+-1", "a plus sign"},
        {QT("a\u00E9\u00E9\u00E9b"), "a+AOkA6QDp-b", "three units fill whole sextets"},
    };
    for (const Utf7Case& row : cases) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(Encode(row.units), row.bytes);
        EXPECT_EQ(Decode(row.bytes), row.units);
    }
}

TEST(Utf7Conversion, EndsARunAtAnyByteOutsideBase64) {
    EXPECT_EQ(Decode("+AKM."), QT("\u00A3.")) << "the byte after the run is kept";
    EXPECT_EQ(Decode("+AKMgrA"), QT("\u00A3\u20AC")) << "the end of input ends the run";
    // Four sextets carry 24 bits: 16 make U+00A3, the other 8 are too few for a unit, and the '-'
    // is consumed with the run.
    EXPECT_EQ(Decode("+AKMg-x"), QT("\u00A3x")) << "unfinished bits are dropped";
    EXPECT_EQ(Decode("+!"), QT("!")) << "an empty run";
}

}  // namespace
