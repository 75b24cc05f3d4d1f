// The element's name and its attributes, as text and as numbers.
#include <cstdint>
#include <exception>
#include <new>

#include "element/element_object.h"
#include "runtime/number_text.h"

namespace qor {

// The by-value operations have no failure value: without memory for the
// copy they return the empty string rather than let the exception cross the
// interface. The returned-string operations therefore copy from the fields
// themselves, which gives the same text and lets them report null.
QorString CImplQorXMLObject::GetNameString() {
    try {
        return name;
    } catch (const std::exception&) {
        return QorString();
    }
}

QorChar* CImplQorXMLObject::GetName() {
    return MakeReturnedString(name);
}

void CImplQorXMLObject::SetName(const QorChar* text) {
    try {
        name = text;
    } catch (const std::exception&) {
    }
}

QorString CImplQorXMLObject::GetAttributeString(const QorChar* attributeName) {
    try {
        auto found = attributes.find(attributeName);
        return found == attributes.end() ? QorString() : QorString(found->second);
    } catch (const std::exception&) {
        return QorString();
    }
}

QorChar* CImplQorXMLObject::GetAttribute(const QorChar* attributeName) {
    try {
        auto found = attributes.find(attributeName);
        if (found == attributes.end()) return MakeReturnedString(QorString());
        return MakeReturnedString(found->second);
    } catch (const std::exception&) {
        return nullptr;
    }
}

void CImplQorXMLObject::SetAttribute(const QorChar* attributeName, const QorChar* value) {
    try {
        // A failed allocation leaves the entry as it was.
        attributes.Set(attributeName, value);
    } catch (const std::exception&) {
    }
}

int32_t CImplQorXMLObject::GetAttributeInt(const QorChar* attributeName) {
    try {
        QorString text = GetAttributeString(attributeName);
        return static_cast<int32_t>(ReadInteger(text.c_str(), text.size(), 10, INT32_MIN, INT32_MAX));
    } catch (const std::exception&) {
        return 0;
    }
}

int64_t CImplQorXMLObject::GetAttributeInt64(const QorChar* attributeName) {
    try {
        QorString text = GetAttributeString(attributeName);
        return ReadInteger(text.c_str(), text.size(), 10, INT64_MIN, INT64_MAX);
    } catch (const std::exception&) {
        return 0;
    }
}

void CImplQorXMLObject::SetAttributeInt(const QorChar* attributeName, int32_t value) {
    try {
        SetAttribute(attributeName, FormatDecimal(value).c_str());
    } catch (const std::exception&) {
    }
}

void CImplQorXMLObject::SetAttributeInt64(const QorChar* attributeName, int64_t value) {
    try {
        SetAttribute(attributeName, FormatDecimal(value).c_str());
    } catch (const std::exception&) {
    }
}

void CImplQorXMLObject::RemoveAttribute(const QorChar* attributeName) {
    try {
        attributes.erase(attributeName);
    } catch (const std::exception&) {
    }
}

}  // namespace qor
