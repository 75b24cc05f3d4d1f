// Result records appended to a log as empty-element tags.
#include "engine/result_log.h"

#include "platform/number_text.h"

namespace qor {
namespace {

struct RecordAttribute {
    const WideChar* name;
    WideString value;
};

// The five mark-up characters as entity references; the rest unchanged.
void AppendEscaped(WideString& out, const WideString& value) {
    for (WideChar c : value) {
        switch (c) {
            case QOR_TEXT('<'): out += QOR_TEXT("&lt;"); break;
            case QOR_TEXT('&'): out += QOR_TEXT("&amp;"); break;
            case QOR_TEXT('>'): out += QOR_TEXT("&gt;"); break;
            case QOR_TEXT('\''): out += QOR_TEXT("&apos;"); break;
            case QOR_TEXT('"'): out += QOR_TEXT("&quot;"); break;
            default: out += c; break;
        }
    }
}

// Text attribute, number attribute, "offset2": each only when present.
int CollectAttributes(RecordAttribute (&attributes)[3], const WideChar* text,
                      uint32_t flags, int32_t number, int32_t number2) {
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

WideString QuotedEscaped(const WideString& value) {
    WideString out(1, QOR_TEXT('"'));
    AppendEscaped(out, value);
    out += QOR_TEXT('"');
    return out;
}

// Every record was written by AppendResult, so a record is '<', its name,
// attributes with double-quoted escaped values, and "/>": no raw '>' or '"'
// occurs inside a value.
void UpdateRecord(WideString& log, const WideChar* name, const RecordAttribute* attributes,
                  int count) {
    const WideString wanted(name);
    size_t recordStart = log.find(QOR_TEXT('<'));
    while (recordStart != WideString::npos) {
        size_t nameEnd = log.find_first_of(QOR_TEXT(" /"), recordStart + 1);
        if (nameEnd == WideString::npos) return;
        if (log.compare(recordStart + 1, nameEnd - recordStart - 1, wanted) == 0) break;
        recordStart = log.find(QOR_TEXT('<'), nameEnd);
    }
    if (recordStart == WideString::npos) return;
    for (int i = 0; i < count; ++i) {
        size_t tagEnd = log.find(QOR_TEXT("/>"), recordStart);
        WideString key = WideString(QOR_TEXT(" ")) + attributes[i].name + QOR_TEXT("=\"");
        size_t found = log.find(key, recordStart);
        if (found != WideString::npos && found < tagEnd) {
            size_t valueStart = found + key.size() - 1;
            size_t valueEnd = log.find(QOR_TEXT('"'), valueStart + 1);
            log.replace(valueStart, valueEnd + 1 - valueStart, QuotedEscaped(attributes[i].value));
        } else {
            log.insert(tagEnd, WideString(QOR_TEXT(" ")) + attributes[i].name + QOR_TEXT("=") +
                                   QuotedEscaped(attributes[i].value));
        }
    }
}

}  // namespace

void AppendResult(ResultLog& log, const WideChar* name, const WideChar* text,
                  uint32_t flags, int32_t number, int32_t number2) {
    if (log.size() >= RESULT_LOG_LIMIT) return;
    RecordAttribute attributes[3];
    int count = CollectAttributes(attributes, text, flags, number, number2);
    if (flags & RESULT_UPDATE) {
        UpdateRecord(log, name, attributes, count);
        return;
    }
    log += QOR_TEXT('<');
    log += name;
    for (int i = 0; i < count; ++i) {
        log += QOR_TEXT(' ');
        log += attributes[i].name;
        log += QOR_TEXT("=\"");
        AppendEscaped(log, attributes[i].value);
        log += QOR_TEXT('"');
    }
    log += QOR_TEXT("/>");
}

void AppendBareResult(ResultLog& log, const WideChar* name) {
    if (log.size() >= RESULT_LOG_LIMIT) return;
    log += QOR_TEXT('<');
    log += name;
    log += QOR_TEXT("/>");
}

}  // namespace qor
