// Result records appended to a log as empty-element tags. A log is itself a
// run of top-level elements, so a record is added with the engine's own
// building operations on a temporary document over the log: the log text is
// parsed (what that parse reports goes to the temporary document's log and is
// dropped), the record is appended or found, its attributes are set, and the
// document text becomes the log.
#include "engine/result_log.h"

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

void AppendBareResult(ResultLog& log, const WideChar* name) {
    if (log.size() >= RESULT_LOG_LIMIT) return;
    try {
        CXmlDoc doc;
        doc.SetDocumentText(log.c_str());
        if (doc.AppendElement(name, APPEND_NO_LINE_BREAK)) log.swap(doc.docText);
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace qor
