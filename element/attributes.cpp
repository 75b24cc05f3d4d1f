// The element's name and its attributes, as text and as numbers.
#include <cstdint>
#include <new>

#include "element/element_object.h"
#include "platform/number_text.h"

namespace qor {

QorString CImplQorXMLObject::GetNameString() {
    return name;
}

QorChar* CImplQorXMLObject::GetName() {
    try {
        return MakeReturnedString(GetNameString());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CImplQorXMLObject::SetName(const QorChar* text) {
    try {
        name = text;
    } catch (const std::bad_alloc&) {
    }
}

QorString CImplQorXMLObject::GetAttributeString(const QorChar* attributeName) {
    auto found = attributes.find(attributeName);
    return found == attributes.end() ? QorString() : found->second;
}

QorChar* CImplQorXMLObject::GetAttribute(const QorChar* attributeName) {
    try {
        return MakeReturnedString(GetAttributeString(attributeName));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void CImplQorXMLObject::SetAttribute(const QorChar* attributeName, const QorChar* value) {
    try {
        // Build the value first: a failed allocation leaves the entry as it was.
        QorString copy(value);
        attributes[attributeName].swap(copy);
    } catch (const std::bad_alloc&) {
    }
}

int32_t CImplQorXMLObject::GetAttributeInt(const QorChar* attributeName) {
    try {
        QorString text = GetAttributeString(attributeName);
        return static_cast<int32_t>(ReadInteger(text.c_str(), text.size(), 10, INT32_MIN, INT32_MAX));
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int64_t CImplQorXMLObject::GetAttributeInt64(const QorChar* attributeName) {
    try {
        QorString text = GetAttributeString(attributeName);
        return ReadInteger(text.c_str(), text.size(), 10, INT64_MIN, INT64_MAX);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void CImplQorXMLObject::SetAttributeInt(const QorChar* attributeName, int32_t value) {
    try {
        SetAttribute(attributeName, FormatDecimal(value).c_str());
    } catch (const std::bad_alloc&) {
    }
}

void CImplQorXMLObject::SetAttributeInt64(const QorChar* attributeName, int64_t value) {
    try {
        SetAttribute(attributeName, FormatDecimal(value).c_str());
    } catch (const std::bad_alloc&) {
    }
}

void CImplQorXMLObject::RemoveAttribute(const QorChar* attributeName) {
    try {
        attributes.erase(QorString(attributeName));
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace qor
