// SPDX-License-Identifier: MIT
// Result records appended to a log as empty-element tags. A log is itself a
// run of top-level elements, so a record is added with the engine's own
// building operations on a temporary document over the log: the log text is
// parsed (what that parse reports goes to the temporary document's log and is
// dropped), the record is appended or found, its attributes are set, and the
// document text becomes the log.
#include "engine/result_log.h"

#include <iterator>
#include <new>

#include "engine/xml_doc.h"
#include "runtime/number_text.h"

namespace qor {
namespace {

struct RecordAttribute {
    const WideChar* name;
    WideString value;
};

// Text attribute, number attribute, "offset2": each only when present.
int CollectAttributes(RecordAttribute (&attributes)[3], const WideChar* text, uint32_t flags,
                      int32_t number, int32_t number2) {
    int count = 0;
    if (text != nullptr) {
        const WideChar* name = (flags & RESULT_TYPE)       ? QOR_TEXT("type")
                               : (flags & RESULT_ENCODING) ? QOR_TEXT("encoding")
                               : (flags & RESULT_MSG)      ? QOR_TEXT("msg")
                                                           : QOR_TEXT("tagname");
        attributes[count++] = {name, WideString(text)};
    }
    const WideChar* numberName = (flags & RESULT_N)        ? QOR_TEXT("n")
                                 : (flags & RESULT_COUNT)  ? QOR_TEXT("count")
                                 : (flags & RESULT_LENGTH) ? QOR_TEXT("length")
                                 : (number != -1)          ? QOR_TEXT("offset")
                                                           : nullptr;
    if (numberName != nullptr) attributes[count++] = {numberName, FormatDecimal(number)};
    if (number2 != -1) attributes[count++] = {QOR_TEXT("offset2"), FormatDecimal(number2)};
    return count;
}

}  // namespace

void AppendResult(ResultLog& log, const WideChar* name, const WideChar* text, uint32_t flags,
                  int32_t number, int32_t number2) {
    if (log.size() >= RESULT_LOG_LIMIT) return;
    // Recording never fails the operation that records: without memory the
    // record is dropped and the log stays as it was.
    try {
        RecordAttribute attributes[3];
        const int count = CollectAttributes(attributes, text, flags, number, number2);
        CXmlDoc doc;
        doc.SetDocumentText(log.c_str());
        if (flags & RESULT_UPDATE) {
            if (!doc.FindNextElement(name)) return;
        } else if (!doc.AppendElement(name, APPEND_NO_LINE_BREAK)) {
            return;
        }
        for (int i = 0; i < count; ++i) {
            if (!doc.SetAttributeValue(doc.currentIndex, attributes[i].name,
                                       attributes[i].value.c_str())) {
                return;
            }
        }
        log.swap(doc.docText);
    } catch (const std::bad_alloc&) {
    }
}

namespace {

constexpr uint32_t ENCODING_LENGTH = RESULT_ENCODING | RESULT_LENGTH;

//   kind                             name                                 flags
constexpr ResultRecordRow ResultRecordTable[] = {
    {RECORD_FIRST_TAG_SYNTAX,         QOR_TEXT("first_tag_syntax"),        0},
    {RECORD_EXCLAMATION_TAG_SYNTAX,   QOR_TEXT("exclamation_tag_syntax"),  0},
    {RECORD_COMMENT_TAG_SYNTAX,       QOR_TEXT("comment_tag_syntax"),      0},
    {RECORD_CDATA_SECTION_SYNTAX,     QOR_TEXT("cdata_section_syntax"),    0},
    {RECORD_DOCTYPE_TAG_SYNTAX,       QOR_TEXT("doctype_tag_syntax"),      0},
    {RECORD_UNTERMINATED_TAG_SYNTAX,  QOR_TEXT("unterminated_tag_syntax"), RESULT_TYPE},
    {RECORD_LONE_END_TAG,             QOR_TEXT("lone_end_tag"),            0},
    {RECORD_UNENDED_START_TAG,        QOR_TEXT("unended_start_tag"),       0},
    {RECORD_NO_ROOT_ELEMENT,          QOR_TEXT("no_root_element"),         0},
    {RECORD_ROOT_HAS_SIBLING,         QOR_TEXT("root_has_sibling"),        0},
    {RECORD_FILE_ERROR,               QOR_TEXT("file_error"),              RESULT_MSG | RESULT_N},
    {RECORD_BOM,                      QOR_TEXT("bom"),                     0},
    {RECORD_READ,                     QOR_TEXT("read"),                    ENCODING_LENGTH},
    {RECORD_NULLS_REMOVED,            QOR_TEXT("nulls_removed"),           RESULT_COUNT},
    {RECORD_ENDIAN_SWAP,              QOR_TEXT("endian_swap"),             0},
    {RECORD_UTF8_DETECTION,           QOR_TEXT("utf8_detection"),          0},
    {RECORD_CONVERTED_TO,             QOR_TEXT("converted_to"),            ENCODING_LENGTH},
    {RECORD_CONVERTED_FROM,           QOR_TEXT("converted_from"),          ENCODING_LENGTH},
    {RECORD_CONVERSION_LOSS,          QOR_TEXT("conversion_loss"),         0},
    {RECORD_WRITE,                    QOR_TEXT("write"),                   ENCODING_LENGTH},
};
static_assert(std::size(ResultRecordTable) == RECORD_KIND_COUNT, "one row for every kind");

constexpr bool RowsFollowKinds() {
    for (int32_t k = 0; k < RECORD_KIND_COUNT; ++k) {
        if (ResultRecordTable[k].kind != k) return false;
    }
    return true;
}
static_assert(RowsFollowKinds(), "rows in the order of ResultKind");

}  // namespace

const ResultRecordRow& ResultRecordOf(ResultKind kind) {
    return ResultRecordTable[kind];
}

void AppendRecord(ResultLog& log, ResultKind kind) {
    AppendResult(log, ResultRecordOf(kind).name, nullptr, 0, -1, -1);
}

void AppendRecordAt(ResultLog& log, ResultKind kind, int32_t offset) {
    AppendResult(log, ResultRecordOf(kind).name, nullptr, 0, offset, -1);
}

void AppendRecord(ResultLog& log, ResultKind kind, const WideChar* text, int32_t number,
                  int32_t offset2) {
    const ResultRecordRow& row = ResultRecordOf(kind);
    AppendResult(log, row.name, text, row.flags, number, offset2);
}

void UpdateRecord(ResultLog& log, ResultKind kind, const WideChar* text) {
    const ResultRecordRow& row = ResultRecordOf(kind);
    // Only the text attribute: the number flags would write the number too.
    const uint32_t textFlags = row.flags & (RESULT_TYPE | RESULT_ENCODING | RESULT_MSG);
    AppendResult(log, row.name, text, RESULT_UPDATE | textFlags, -1, -1);
}

}  // namespace qor
