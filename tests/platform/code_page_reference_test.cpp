// SPDX-License-Identifier: MIT
// Every code page of the recorded system reference against the conversion
// pair: each byte and lead+trail pair decoded, each BMP code point encoded,
// with the result count, the output, the counting call and the flag. One
// test per code page, so that ctest spreads them over the cores.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepages/code_page_conversion.h"
#include "platform/reference_dump.h"

namespace {

using qor::WideChar;
using qor::platform::MultiByteToWideChar;
using qor::platform::WideCharToMultiByte;
using qor::test::RecordedCodePage;
using qor::test::RecordedConversion;

// Separates the code page that is called from the one whose records are expected. The two are
// equal for each entry but 38598, which is checked against the records of 28598.
struct ReferencePage {
    uint32_t codePage;
    uint32_t recordedAs;  // the code page whose records it must match
};

// The code pages the dump holds in full, plus 38598, which the system
// serves from the table of 28598.
const ReferencePage REFERENCE_PAGES[] = {
    {437, 437},     {708, 708},     {720, 720},     {737, 737},     {775, 775},
    {850, 850},     {852, 852},     {855, 855},     {857, 857},     {860, 860},
    {861, 861},     {862, 862},     {863, 863},     {864, 864},     {865, 865},
    {866, 866},     {869, 869},     {874, 874},     {932, 932},     {936, 936},
    {949, 949},     {950, 950},     {1250, 1250},   {1251, 1251},   {1252, 1252},
    {1253, 1253},   {1254, 1254},   {1255, 1255},   {1256, 1256},   {1257, 1257},
    {1258, 1258},   {1361, 1361},   {10000, 10000}, {10001, 10001}, {10002, 10002},
    {10003, 10003}, {10004, 10004}, {10005, 10005}, {10006, 10006}, {10007, 10007},
    {10008, 10008}, {10010, 10010}, {10017, 10017}, {10021, 10021}, {10029, 10029},
    {10079, 10079}, {10081, 10081}, {10082, 10082}, {20127, 20127}, {20866, 20866},
    {20932, 20932}, {20949, 20949}, {21866, 21866}, {28591, 28591}, {28592, 28592},
    {28593, 28593}, {28594, 28594}, {28595, 28595}, {28596, 28596}, {28597, 28597},
    {28598, 28598}, {28599, 28599}, {28603, 28603}, {28605, 28605}, {38598, 28598},
    {65000, 65000}, {65001, 65001},
};

// Names the parameter in test listings better than its raw bytes would.
void PrintTo(const ReferencePage& page, std::ostream* out) {
    *out << page.codePage;
    // The second number is added only where it differs, so 38598 prints as "38598 (recorded as
    // 28598)" and 1252 as plain "1252".
    if (page.recordedAs != page.codePage) *out << " (recorded as " << page.recordedAs << ")";
}

// Gives two digits per byte and "-" for no bytes, so that an empty result stays visible in a
// mismatch line instead of leaving a gap.
std::string Hex(const std::string& bytes) {
    std::ostringstream out;
    for (unsigned char c : bytes) out << "0123456789ABCDEF"[c >> 4] << "0123456789ABCDEF"[c & 15];
    return bytes.empty() ? "-" : out.str();
}

// Splits each unit high byte first, whatever the machine's byte order, so U+20AC reads 20AC. Going
// through the byte overload gives empty text the same "-".
std::string Hex(const std::u16string& units) {
    std::string bytes;
    for (char16_t u : units) {
        bytes.push_back(char(u >> 8));
        bytes.push_back(char(u & 0xFF));
    }
    return Hex(bytes);
}

// Empty when the conversion matches the record, else what differs.
std::string CheckDecode(uint32_t codePage, const RecordedConversion& record) {
    // Room for 64 units is far more than a single byte or pair needs, so a 0 here does not come
    // from a destination that is too small.
    WideChar out[64] = {};
    const int length = int(record.bytes.size());
    const int n = MultiByteToWideChar(codePage, 0, record.bytes.data(), length, out, 64);
    const int counted = MultiByteToWideChar(codePage, 0, record.bytes.data(), length, nullptr, 0);
    const std::u16string units(reinterpret_cast<const char16_t*>(out), size_t(std::max(n, 0)));
    // The counting call has to agree with the writing call, not just with the record, so a wrong
    // count is reported even when the output is right.
    if (n == record.result && counted == n && units == record.units) return {};
    return "D " + Hex(record.bytes) + ": got " + std::to_string(n) + " " + Hex(units) +
           " (counted " + std::to_string(counted) + "), recorded " +
           std::to_string(record.result) + " " + Hex(record.units);
}

// Runs one recorded encoding as a writing and a counting call and returns an empty string when
// both agree with the record, else a line for the report. A record with a negative used value was
// made without the flag, so both calls get null and the flag is left out of the comparison.
std::string CheckEncode(uint32_t codePage, const RecordedConversion& record) {
    char out[64] = {};
    // Neither variable starts at 0 or 1, so a call that does not write its flag cannot match the
    // record by chance.
    int used = 7;
    int countedUsed = 7;
    int* flag = record.used < 0 ? nullptr : &used;
    const auto* units = reinterpret_cast<const WideChar*>(record.units.data());
    const int length = int(record.units.size());
    const int n = WideCharToMultiByte(codePage, 0, units, length, out, 64, nullptr, flag);
    const int counted = WideCharToMultiByte(codePage, 0, units, length, nullptr, 0, nullptr,
                                            record.used < 0 ? nullptr : &countedUsed);
    const std::string bytes(out, size_t(std::max(n, 0)));
    // Both calls must set the flag: used is held against the record and countedUsed against used,
    // which ties all three together.
    const bool flagMatches = record.used < 0 || (used == record.used && countedUsed == used);
    if (n == record.result && counted == n && bytes == record.bytes && flagMatches) return {};
    return "E " + Hex(record.units) + ": got " + std::to_string(n) + " " + Hex(bytes) + " used " +
           std::to_string(flag ? used : -1) + " (counted " + std::to_string(counted) +
           "), recorded " + std::to_string(record.result) + " " + Hex(record.bytes) + " used " +
           std::to_string(record.used);
}

class CodePageReference : public testing::TestWithParam<ReferencePage> {};

// The records are looked up under recordedAs, but the conversions run on codePage. CheckDecode and
// CheckEncode describe each difference as text instead of failing at once, so one broken table
// gives one failure with a summary.
TEST_P(CodePageReference, ConvertsEveryByteAndCodePointAsRecorded) {
    if (!qor::test::CanReadReferenceDump()) GTEST_SKIP() << "built without liblzma";
    const ReferencePage param = GetParam();
    const RecordedCodePage page = qor::test::ReadReferenceCodePage(param.recordedAs);
    // Stops before the loop when the dump did not yield the requested page, since looping over
    // missing records would compare nothing.
    ASSERT_EQ(page.codePage, param.recordedAs) << "no complete record in the dump";
    ASSERT_TRUE(page.valid);
    size_t decodes = 0;
    size_t mismatches = 0;
    std::string report;
    for (const RecordedConversion& record : page.conversions) {
        decodes += record.decode ? 1 : 0;
        const std::string problem = record.decode ? CheckDecode(param.codePage, record)
                                                  : CheckEncode(param.codePage, record);
        if (problem.empty()) continue;
        // Each mismatch is counted but only the first 20 are written out; a wrong table could
        // otherwise add tens of thousands of lines.
        if (++mismatches <= 20) report += "\n  " + problem;
    }
    // Only a lower bound, because the 256 single bytes are common to all pages while double-byte
    // ones add their lead and trail pairs.
    EXPECT_GE(decodes, 256u);
    // The encode records are what remains after the decodes: 65536 values less the 2048
    // surrogates, 63488 in all.
    EXPECT_EQ(page.conversions.size() - decodes, 0x10000u - 0x800u) << "every BMP code point";
    EXPECT_EQ(mismatches, 0u) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Recorded, CodePageReference, testing::ValuesIn(REFERENCE_PAGES),
    [](const testing::TestParamInfo<ReferencePage>& page) {
        // GoogleTest needs unique names made of letters, digits and underscores. The numbers in
        // the list are distinct, so "cp1252" and its like serve; a code page listed twice would
        // clash.
        return "cp" + std::to_string(page.param.codePage);
    });

// 858 is 850 with the euro sign at D5, where 850 has the dotless i; the
// dump has no record of its own.
TEST(DerivedCodePage, Reads858As850WithTheEuroSignAtD5) {
    if (!qor::test::CanReadReferenceDump()) GTEST_SKIP() << "built without liblzma";
    // The page is a local, non-const copy because the loop below rewrites the records that differ
    // before comparing them.
    RecordedCodePage page = qor::test::ReadReferenceCodePage(850);
    ASSERT_EQ(page.codePage, 850u);
    size_t mismatches = 0;
    std::string report;
    for (RecordedConversion& record : page.conversions) {
        // Matches only the record of the single byte D5, as a pair would be a longer string. The
        // recorded result is left as it is, since one byte still decodes to one unit.
        if (record.decode && record.bytes == "\xD5") record.units.assign(1, char16_t(0x20AC));
        if (!record.decode && record.units == u"\u20AC") {
            // The euro sign now has a byte of its own, so it encodes to D5 with nothing lost and
            // the flag is 0.
            record.bytes.assign(1, '\xD5');
            record.used = 0;
        }
        // The dotless i has given up D5 to the euro sign and has no other place, so it now becomes
        // the default character and sets the flag.
        if (!record.decode && record.units == u"\u0131") {
            record.bytes.assign(1, '?');
            record.used = 1;
        }
        const std::string problem =
            record.decode ? CheckDecode(858, record) : CheckEncode(858, record);
        if (!problem.empty() && ++mismatches <= 20) report += "\n  " + problem;
    }
    EXPECT_EQ(mismatches, 0u) << report;
}

// A code page the dump gains must not go untested.
TEST(CodePageReferenceList, NamesEveryCodePageTheDumpHoldsInFull) {
    if (!qor::test::CanReadReferenceDump()) GTEST_SKIP() << "built without liblzma";
    std::vector<uint32_t> recorded;
    for (const RecordedCodePage& page : qor::test::ReadReferenceHeaders()) {
        if (page.valid) recorded.push_back(page.codePage);
    }
    std::vector<uint32_t> tested;
    for (const ReferencePage& page : REFERENCE_PAGES) {
        // Entries that borrow another page's records are left out, as the dump has no page under
        // their number and the lists could not match.
        if (page.codePage == page.recordedAs) tested.push_back(page.codePage);
    }
    std::sort(recorded.begin(), recorded.end());
    std::sort(tested.begin(), tested.end());
    // Comparing the sorted lists catches both directions: a recorded page that no test names, and
    // a listed page the dump no longer holds.
    EXPECT_EQ(recorded, tested);
    // Pins the size as well, so that dropping a page from the dump and the list together does not
    // go unnoticed. That is the 67 entries less 38598.
    EXPECT_EQ(recorded.size(), 66u);
}

}  // namespace
