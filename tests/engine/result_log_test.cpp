// SPDX-License-Identifier: MIT
// Result records: the exact text each call leaves in the log.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "common/qor_text.h"
#include "engine/result_log.h"
#include "runtime/number_text.h"

namespace {

using qor::ResultLog;
using qor::WideChar;
using qor::WideString;

// The record text written out directly, as a second opinion on the records
// that AppendResult builds with the document operations.
struct OracleAttribute {
    // Points at a string literal, so nothing has to own it.
    const WideChar* name;
    // Held unescaped. QuotedEscaped is applied only when the value goes into the log.
    WideString value;
};

// Escapes in a single pass over the input, so the & of a reference just written is not escaped
// again. The result includes both quotes, which is why callers add only the = or replace the old
// quotes too.
WideString QuotedEscaped(const WideString& value) {
    WideString out(1, QT('"'));
    for (WideChar c : value) {
        switch (c) {
            case QT('<'): out += QT("&lt;"); break;
            case QT('&'): out += QT("&amp;"); break;
            case QT('>'): out += QT("&gt;"); break;
            case QT('\''): out += QT("&apos;"); break;
            case QT('"'): out += QT("&quot;"); break;
            default: out += c; break;
        }
    }
    return out + QT('"');
}

// Works in two steps: it first collects the attributes in their fixed order (text, number,
// offset2), then either writes a new record or changes an existing one. Flags choose the attribute
// names, and RESULT_UPDATE chooses the second step.
void OracleAppendResult(ResultLog& log, const WideChar* name, const WideChar* text,
                        uint32_t flags, int32_t number, int32_t number2) {
    // Only the size before the call counts. A log of 997 units still takes a whole record and may
    // pass 1000, but from 1000 on the call does nothing, for updates as well.
    if (log.size() >= qor::RESULT_LOG_LIMIT) return;
    std::vector<OracleAttribute> attributes;
    // Null means no text attribute, while an empty string still writes one with an empty value.
    if (text != nullptr) {
        // If several flags are set the first in this order wins. Without any of them the text is a
        // tagname.
        const WideChar* textName = (flags & qor::RESULT_TYPE)       ? QT("type")
                                   : (flags & qor::RESULT_ENCODING) ? QT("encoding")
                                   : (flags & qor::RESULT_MSG)      ? QT("msg")
                                                                    : QT("tagname");
        attributes.push_back({textName, text});
    }
    // With one of the three flags the number is written whatever it is, so n="-1" is possible.
    // Without a flag it is an offset, and -1 then means that there is none.
    const WideChar* numberName = (flags & qor::RESULT_N)        ? QT("n")
                                 : (flags & qor::RESULT_COUNT)  ? QT("count")
                                 : (flags & qor::RESULT_LENGTH) ? QT("length")
                                 : number != -1                 ? QT("offset")
                                                                : nullptr;
    if (numberName != nullptr) attributes.push_back({numberName, qor::FormatDecimal(number)});
    if (number2 != -1) attributes.push_back({QT("offset2"), qor::FormatDecimal(number2)});

    if ((flags & qor::RESULT_UPDATE) == 0) {
        log += QT('<');
        log += name;
        for (const auto& a : attributes) {
            log += WideString(QT(" ")) + a.name + QT("=") + QuotedEscaped(a.value);
        }
        log += QT("/>");
        return;
    }
    // Every record has quoted, escaped values, so no raw '"' or '>' lies
    // inside one.
    const WideString wanted = WideString(QT("<")) + name;
    size_t record = 0;
    for (;; ++record) {
        record = log.find(wanted, record);
        if (record == WideString::npos) return;
        // The unit after the name tells a whole match from a prefix. For "read", the hit in
        // "<reader/>" is followed by e and passed over, and the one in "<read/>" is followed by a
        // slash and taken.
        const WideChar after = log[record + wanted.size()];
        if (after == QT(' ') || after == QT('/')) break;
    }
    for (const auto& a : attributes) {
        // Searched anew for each attribute, because the replacement or insertion before it may
        // have moved the end of the record.
        const size_t close = log.find(QT("/>"), record);
        // The leading space and the =" make the key match a whole attribute name, so a search for
        // offset does not stop at offset2.
        const WideString key = WideString(QT(" ")) + a.name + QT("=\"");
        const size_t found = log.find(key, record);
        // A hit beyond close belongs to a later record and counts as missing here.
        if (found != WideString::npos && found < close) {
            // The last unit of the key is the opening quote. In <read length="1"/> the key is
            // found at 5 and has 9 units, so valueStart is 13 and valueEnd 15. Three units, quotes
            // included, give way to "22" with its own quotes.
            const size_t valueStart = found + key.size() - 1;
            const size_t valueEnd = log.find(QT('"'), valueStart + 1);
            log.replace(valueStart, valueEnd + 1 - valueStart, QuotedEscaped(a.value));
        } else {
            // Goes in just before the end of the record, so added attributes follow the present
            // ones in the order they were collected.
            log.insert(close, WideString(QT(" ")) + a.name + QT("=") + QuotedEscaped(a.value));
        }
    }
}

// The arguments of one AppendResult call after the log. In number2 the value -1 stands for no
// second offset.
struct Call {
    const WideChar* name;
    const WideChar* text;
    uint32_t flags;
    int32_t number;
    int32_t number2;
};

struct Row {
    WideString log;
    // Run one after the other on the same log, so a later call sees what the earlier ones left.
    std::vector<Call> calls;
    const WideChar* expected;  // null: only compared with the oracle
    const char* note;
};

// Checks the log twice: against the oracle after each call and, where a row spells it out, against
// the literal text at the end. The literals also guard against a mistake shared by the oracle and
// the engine.
TEST(ResultLog, WritesTheExactRecordText) {
    const uint32_t UPDATE = qor::RESULT_UPDATE;
    // The first call adds "<b/>" and brings the log from 997 to 1001 units, so the second finds it
    // full.
    const WideString filler(993, QT('x'));  // with "<a/>" below: 997, then 1000 and more
    const Row rows[] = {
        {QT(""), {{QT("no_root_element"), nullptr, 0, -1, -1}}, QT("<no_root_element/>"),
         "no attributes"},
        {QT("<bom/>"), {{QT("lone_end_tag"), QT("b"), 0, 12, -1}},
         QT("<bom/><lone_end_tag tagname=\"b\" offset=\"12\"/>"), "right after the last record"},
        {QT(""), {{QT("file_error"), QT("m"), qor::RESULT_MSG | qor::RESULT_N, -1, -1}},
         QT("<file_error msg=\"m\" n=\"-1\"/>"), "n is always written"},
        {QT(""), {{QT("r"), nullptr, 0, -1, -1}}, QT("<r/>"), "no offset for -1"},
        {QT(""), {{QT("unended_start_tag"), QT("c"), 0, 6, 10}},
         QT("<unended_start_tag tagname=\"c\" offset=\"6\" offset2=\"10\"/>"), "offset2 last"},
        {QT(""), {{QT("r"), QT(""), qor::RESULT_TYPE, 0, -1}}, QT("<r type=\"\" offset=\"0\"/>"),
         "an empty text still gives the attribute"},
        {QT(""), {{QT("r"), QT("\"'<>&"), qor::RESULT_ENCODING, 5, -1}},
         QT("<r encoding=\"&quot;&apos;&lt;&gt;&amp;\" offset=\"5\"/>"), "escaped text"},
        {QT(""), {{QT("nulls_removed"), nullptr, qor::RESULT_COUNT, 3, -1}},
         QT("<nulls_removed count=\"3\"/>"), "count"},
        {QT(""), {{QT("read"), QT("UTF-8"), qor::RESULT_ENCODING | qor::RESULT_LENGTH, 40, -1}},
         QT("<read encoding=\"UTF-8\" length=\"40\"/>"), "encoding and length"},
        {QT("<bom/><read encoding=\"UTF-8\" length=\"40\"/><read encoding=\"x\" length=\"1\"/>"),
         {{QT("read"), QT("windows-1252"), UPDATE | qor::RESULT_ENCODING, -1, -1}},
         QT("<bom/><read encoding=\"windows-1252\" length=\"40\"/><read encoding=\"x\" "
            "length=\"1\"/>"),
         "update changes the first record of that name only"},
        {QT("<bom/>"), {{QT("read"), QT("x"), UPDATE | qor::RESULT_ENCODING, -1, -1}},
         QT("<bom/>"), "update without such a record"},
        {QT("<reader/><read/>"), {{QT("read"), QT("x"), UPDATE | qor::RESULT_ENCODING, 4, -1}},
         QT("<reader/><read encoding=\"x\" offset=\"4\"/>"),
         "update matches the whole name; missing attributes go before />"},
        {QT("<read length=\"1\"/>"), {{QT("read"), nullptr, UPDATE | qor::RESULT_LENGTH, 22, 7}},
         QT("<read length=\"22\" offset2=\"7\"/>"), "update replaces and adds"},
        {filler + QT("<a/>"), {{QT("b"), nullptr, 0, -1, -1}, {QT("c"), nullptr, 0, -1, -1}},
         nullptr, "997 units take a record, which passes 1000; the next is dropped"},
        {WideString(1000, QT('x')), {{QT("b"), nullptr, 0, -1, -1}}, nullptr, "full at 1000"},
        {QT(""),
         {{QT("a"), QT("1"), 0, 1, -1},
          {QT("b"), nullptr, 0, -1, 2},
          {QT("a"), QT("\u00e9\U0001F600"), UPDATE | qor::RESULT_MSG, -1, -1},
          {QT("b"), QT("t"), UPDATE | qor::RESULT_TYPE, 3, 4}},
         nullptr, "a run of appends and updates"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        ResultLog log = row.log;
        // Starts from the same text but goes its own way: each log is changed only by its own
        // function.
        ResultLog oracle = row.log;
        for (const Call& call : row.calls) {
            qor::AppendResult(log, call.name, call.text, call.flags, call.number, call.number2);
            OracleAppendResult(oracle, call.name, call.text, call.flags, call.number, call.number2);
            // Compared inside the loop, so the first call that differs is the one reported, not
            // just the final text.
            EXPECT_EQ(log, oracle);
        }
        if (row.expected != nullptr) {
            EXPECT_EQ(log, WideString(row.expected));
        }
    }
}

TEST(ResultLog, StopsTakingRecordsAtTheLimit) {
    // 4 units and 995 spaces make 999, one below the limit, so exactly one more record fits.
    ResultLog log = QT("<a/>") + WideString(995, QT(' '));
    ASSERT_EQ(log.size(), 999u);
    qor::AppendResult(log, QT("lone_end_tag"), QT("b"), 0, 12, -1);
    // The record has 39 units and is not cut at the limit, which leaves 1038.
    const size_t grown = log.size();
    EXPECT_GT(grown, qor::RESULT_LOG_LIMIT);
    qor::AppendResult(log, QT("lone_end_tag"), QT("c"), 0, 13, -1);
    qor::AppendResult(log, QT("lone_end_tag"), QT("b"), qor::RESULT_UPDATE, 14, -1);
    qor::AppendRecord(log, qor::RECORD_BOM);
    EXPECT_EQ(log.size(), grown);
}

// Records without attributes go to the end in call order and leave the text already there as it
// was.
TEST(ResultLog, AppendsBareRecords) {
    ResultLog log = QT("<read encoding=\"UTF-8\" length=\"3\"/>");
    qor::AppendRecord(log, qor::RECORD_UTF8_DETECTION);
    qor::AppendRecord(log, qor::RECORD_BOM);
    EXPECT_EQ(log, WideString(QT("<read encoding=\"UTF-8\" length=\"3\"/>"
                                 "<utf8_detection/><bom/>")));
}

// Each kind's helper writes what AppendResult writes with the kind's name
// and flags, so the record texts stay those of the table below.
TEST(ResultLog, KindsWriteTheirRecordsByName) {
    struct KindRow {
        qor::ResultKind kind;
        const WideChar* name;
        uint32_t flags;
    };
    // Shared by the kinds that carry an encoding as text and a length as number.
    constexpr uint32_t ENCODING_LENGTH = qor::RESULT_ENCODING | qor::RESULT_LENGTH;
    const KindRow rows[] = {
        {qor::RECORD_FIRST_TAG_SYNTAX, QT("first_tag_syntax"), 0},
        {qor::RECORD_EXCLAMATION_TAG_SYNTAX, QT("exclamation_tag_syntax"), 0},
        {qor::RECORD_COMMENT_TAG_SYNTAX, QT("comment_tag_syntax"), 0},
        {qor::RECORD_CDATA_SECTION_SYNTAX, QT("cdata_section_syntax"), 0},
        {qor::RECORD_DOCTYPE_TAG_SYNTAX, QT("doctype_tag_syntax"), 0},
        {qor::RECORD_UNTERMINATED_TAG_SYNTAX, QT("unterminated_tag_syntax"), qor::RESULT_TYPE},
        {qor::RECORD_LONE_END_TAG, QT("lone_end_tag"), 0},
        {qor::RECORD_UNENDED_START_TAG, QT("unended_start_tag"), 0},
        {qor::RECORD_NO_ROOT_ELEMENT, QT("no_root_element"), 0},
        {qor::RECORD_ROOT_HAS_SIBLING, QT("root_has_sibling"), 0},
        {qor::RECORD_FILE_ERROR, QT("file_error"), qor::RESULT_MSG | qor::RESULT_N},
        {qor::RECORD_BOM, QT("bom"), 0},
        {qor::RECORD_READ, QT("read"), ENCODING_LENGTH},
        {qor::RECORD_NULLS_REMOVED, QT("nulls_removed"), qor::RESULT_COUNT},
        {qor::RECORD_ENDIAN_SWAP, QT("endian_swap"), 0},
        {qor::RECORD_UTF8_DETECTION, QT("utf8_detection"), 0},
        {qor::RECORD_CONVERTED_TO, QT("converted_to"), ENCODING_LENGTH},
        {qor::RECORD_CONVERTED_FROM, QT("converted_from"), ENCODING_LENGTH},
        {qor::RECORD_CONVERSION_LOSS, QT("conversion_loss"), 0},
        {qor::RECORD_WRITE, QT("write"), ENCODING_LENGTH},
    };
    // A new kind needs a row here, or the test stops before any comparison.
    ASSERT_EQ(std::size(rows), size_t(qor::RECORD_KIND_COUNT));
    for (const KindRow& row : rows) {
        const WideString name(row.name);
        // Narrows the name unit by unit for the trace message, which works because the names are
        // plain ASCII.
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        EXPECT_EQ(WideString(qor::ResultRecordOf(row.kind).name), WideString(row.name));
        EXPECT_EQ(qor::ResultRecordOf(row.kind).flags, row.flags);

        // With the kind alone nothing but the name is written. The kind's flags do not matter, so
        // even file_error gets no n.
        ResultLog bare, expectedBare;
        qor::AppendRecord(bare, row.kind);
        qor::AppendResult(expectedBare, row.name, nullptr, 0, -1, -1);
        EXPECT_EQ(bare, expectedBare);

        // The number is an offset here whatever the kind's flags say: read at 7 gives offset="7",
        // not a length.
        ResultLog at, expectedAt;
        qor::AppendRecordAt(at, row.kind, 7);
        qor::AppendResult(expectedAt, row.name, nullptr, 0, 7, -1);
        EXPECT_EQ(at, expectedAt);

        // Only this form uses the kind's flags. For read, 12 becomes the length and the text the
        // encoding, while for bom they become offset and tagname. The quote in the text shows that
        // it is escaped.
        ResultLog full, expectedFull;
        qor::AppendRecord(full, row.kind, QT("x\"y"), 12, 30);
        qor::AppendResult(expectedFull, row.name, QT("x\"y"), row.flags, 12, 30);
        EXPECT_EQ(full, expectedFull);
    }
}

TEST(ResultLog, UpdatesOnlyTheTextOfTheFirstRecordOfAKind) {
    // The encoding is present but empty, so the update fills it in place and the order of the
    // attributes stays. The lengths and the second read record must come through unchanged.
    ResultLog log =
        QT("<bom/><read encoding=\"\" length=\"3\"/><read encoding=\"\" length=\"4\"/>");
    qor::UpdateRecord(log, qor::RECORD_READ, QT("UTF-8"));
    EXPECT_EQ(log, WideString(QT("<bom/><read encoding=\"UTF-8\" length=\"3\"/>"
                                 "<read encoding=\"\" length=\"4\"/>")));
    // An update never creates a record: without a read in the log the text stays as it is.
    ResultLog none = QT("<bom/>");
    qor::UpdateRecord(none, qor::RECORD_READ, QT("UTF-8"));
    EXPECT_EQ(none, WideString(QT("<bom/>")));
}

}  // namespace
