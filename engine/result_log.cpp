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
            case u'<': out += u"&lt;"; break;
            case u'&': out += u"&amp;"; break;
            case u'>': out += u"&gt;"; break;
            case u'\'': out += u"&apos;"; break;
            case u'"': out += u"&quot;"; break;
            default: out += c; break;
        }
    }
}

// Text attribute, number attribute, "offset2": each only when present.
int CollectAttributes(RecordAttribute (&attributes)[3], const WideChar* text,
                      uint32_t flags, int32_t number, int32_t number2) {
    int count = 0;
    if (text != nullptr) {
        const WideChar* name = (flags & RESULT_TYPE)       ? u"type"
                               : (flags & RESULT_ENCODING) ? u"encoding"
                               : (flags & RESULT_MSG)      ? u"msg"
                                                           : u"tagname";
        attributes[count++] = {name, WideString(text)};
    }
    const WideChar* numberName = (flags & RESULT_N)        ? u"n"
                                 : (flags & RESULT_COUNT)  ? u"count"
                                 : (flags & RESULT_LENGTH) ? u"length"
                                 : (number != -1)          ? u"offset"
                                                           : nullptr;
    if (numberName != nullptr) attributes[count++] = {numberName, FormatDecimal(number)};
    if (number2 != -1) attributes[count++] = {u"offset2", FormatDecimal(number2)};
    return count;
}

WideString QuotedEscaped(const WideString& value) {
    WideString out(1, u'"');
    AppendEscaped(out, value);
    out += u'"';
    return out;
}

// Every record was written by AppendResult, so a record is '<', its name,
// attributes with double-quoted escaped values, and "/>": no raw '>' or '"'
// occurs inside a value.
void UpdateRecord(WideString& log, const WideChar* name, const RecordAttribute* attributes,
                  int count) {
    const WideString wanted(name);
    size_t recordStart = log.find(u'<');
    while (recordStart != WideString::npos) {
        size_t nameEnd = log.find_first_of(u" /", recordStart + 1);
        if (nameEnd == WideString::npos) return;
        if (log.compare(recordStart + 1, nameEnd - recordStart - 1, wanted) == 0) break;
        recordStart = log.find(u'<', nameEnd);
    }
    if (recordStart == WideString::npos) return;
    for (int i = 0; i < count; ++i) {
        size_t tagEnd = log.find(u"/>", recordStart);
        WideString key = WideString(u" ") + attributes[i].name + u"=\"";
        size_t found = log.find(key, recordStart);
        if (found != WideString::npos && found < tagEnd) {
            size_t valueStart = found + key.size() - 1;
            size_t valueEnd = log.find(u'"', valueStart + 1);
            log.replace(valueStart, valueEnd + 1 - valueStart, QuotedEscaped(attributes[i].value));
        } else {
            log.insert(tagEnd, WideString(u" ") + attributes[i].name + u"=" +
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
    log += u'<';
    log += name;
    for (int i = 0; i < count; ++i) {
        log += u' ';
        log += attributes[i].name;
        log += u"=\"";
        AppendEscaped(log, attributes[i].value);
        log += u'"';
    }
    log += u"/>";
}

void AppendBareResult(ResultLog& log, const WideChar* name) {
    if (log.size() >= RESULT_LOG_LIMIT) return;
    log += u'<';
    log += name;
    log += u"/>";
}

}  // namespace qor
