// SPDX-License-Identifier: MIT
// Encoding names to code pages: case folding, the UTF-32 form, the limits.
#include <gtest/gtest.h>

#include "common/qor_text.h"

#include "encoding/code_page_lookup.h"

namespace {

using qor::WideString;

// A table of encoding names and the code pages expected for them drives one lookup test. Each row
// goes through qor::LookupCodePage on its own, so rows share nothing and their order does not
// matter. The rows record where case counts: upper-case "UTF-32" gives 65005 even with 200 more
// units behind it, while "utf-32" and "Utf-32" give 12000. An unlisted name gives -1, whereas the
// empty name gives 0.
struct LookupCase {
    WideString name;
    int32_t expected;
    const char* note;
};

TEST(LookupCodePage, ResolvesNamesAsTheTableAndItsRulesSay) {
    // Five units plus 94 make 99, the longest name still looked up; the row padded with 95 makes
    // 100. Both expect -1, so keep the two lengths exactly one apart when editing either.
    const WideString ninetyNine = QT("utf-8") + WideString(94, QT('x'));
    const LookupCase cases[] = {
        {QT("UTF-8"), 65001, "upper case folds"},
        {QT("utf-8"), 65001, "as stored"},
        {QT("Utf-8"), 65001, "mixed case"},
        {QT("UTF8"), 65001, "alias without hyphen"},
        {QT("ISO-8859-1"), 28591, "latin-1 by its ISO name"},
        {QT("Latin1"), 28591, "latin-1 by its short name"},
        {QT("UNICODE"), 1200, "UTF-16 little-endian"},
        {QT("UTF-16BE"), 1201, "UTF-16 big-endian"},
        {QT("UTF-32"), 65005, "the engine's own UTF-32 form"},
        {QT("UTF-32BE"), 65005, "the UTF-32 prefix wins over the table"},
        {QT("UTF-32") + WideString(200, QT('x')), 65005, "the prefix test comes before the limit"},
        {QT("utf-32"), 12000, "lower case reaches the table"},
        {QT("Utf-32"), 12000, "folded after the prefix test"},
        {QT("utf-32be"), 12001, "UTF-32 big-endian from the table"},
        {QT("UTF-3"), -1, "a cut prefix is no name"},
        {QT(""), 0, "the empty name is the ANSI code page"},
        {QT("utf-8") + WideString(95, QT('x')), -1, "100 units are never looked up"},
        {ninetyNine, -1, "99 units are looked up (and miss) without overrunning the fold"},
        {QT("cp1256 "), 1256, "the stored name with a trailing space"},
        {QT(" cp1256"), -1, "nothing is trimmed"},
        {QT("shifft_jis"), 932, "misspelt alias kept"},
        {QT("cspc8"), 437, "short DOS alias"},
        {QT("ebcdic-cp-be"), 775, "EBCDIC name stands for 775"},
        {QT("cp500"), 775, "so does cp500"},
        {QT("lat\u0131n1"), -1, "letters outside ASCII are not folded"},
        {QT("windows-1252"), 1252, "the ANSI code page by name"},
        {QT("EXTENDED_UNIX_CODE_PACKED_FORMAT_FOR_JAPANESE"), 20932, "the longest name"},
        {QT("no-such-encoding"), -1, "unlisted"},
    };
    for (const LookupCase& row : cases) {
        SCOPED_TRACE(row.note);
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the trace
        // names the row that missed.
        EXPECT_EQ(qor::LookupCodePage(row.name.c_str()), row.expected);
    }
}

}  // namespace
