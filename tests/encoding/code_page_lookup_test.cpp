// Encoding names to code pages: case folding, the UTF-32 form, the limits.
#include <gtest/gtest.h>

#include "encoding/code_page_lookup.h"

namespace {

using qor::WideString;

struct LookupCase {
    WideString name;
    int32_t expected;
    const char* note;
};

TEST(LookupCodePage, ResolvesNamesAsTheTableAndItsRulesSay) {
    const WideString ninetyNine = u"utf-8" + WideString(94, u'x');
    const LookupCase cases[] = {
        {u"UTF-8", 65001, "upper case folds"},
        {u"utf-8", 65001, "as stored"},
        {u"Utf-8", 65001, "mixed case"},
        {u"UTF8", 65001, "alias without hyphen"},
        {u"ISO-8859-1", 28591, "latin-1 by its ISO name"},
        {u"Latin1", 28591, "latin-1 by its short name"},
        {u"UNICODE", 1200, "UTF-16 little-endian"},
        {u"UTF-16BE", 1201, "UTF-16 big-endian"},
        {u"UTF-32", 65005, "the engine's own UTF-32 form"},
        {u"UTF-32BE", 65005, "the UTF-32 prefix wins over the table"},
        {u"UTF-32" + WideString(200, u'x'), 65005, "the prefix test comes before the limit"},
        {u"utf-32", 12000, "lower case reaches the table"},
        {u"Utf-32", 12000, "folded after the prefix test"},
        {u"utf-32be", 12001, "UTF-32 big-endian from the table"},
        {u"UTF-3", -1, "a cut prefix is no name"},
        {u"", 0, "the empty name is the ANSI code page"},
        {u"utf-8" + WideString(95, u'x'), -1, "100 units are never looked up"},
        {ninetyNine, -1, "99 units are looked up (and miss) without overrunning the fold"},
        {u"cp1256 ", 1256, "the stored name with a trailing space"},
        {u" cp1256", -1, "nothing is trimmed"},
        {u"shifft_jis", 932, "misspelt alias kept"},
        {u"cspc8", 437, "short DOS alias"},
        {u"ebcdic-cp-be", 775, "EBCDIC name stands for 775"},
        {u"cp500", 775, "so does cp500"},
        {u"lat\u0131n1", -1, "letters outside ASCII are not folded"},
        {u"windows-1252", 1252, "the ANSI code page by name"},
        {u"EXTENDED_UNIX_CODE_PACKED_FORMAT_FOR_JAPANESE", 20932, "the longest name"},
        {u"no-such-encoding", -1, "unlisted"},
    };
    for (const LookupCase& row : cases) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(qor::LookupCodePage(row.name.c_str()), row.expected);
    }
}

}  // namespace
