// SPDX-License-Identifier: MIT
// The element's name and its attributes, as text and as numbers.
#include <cstdint>

#include "element/element_object.h"
#include "element/guarded_call.h"
#include "runtime/number_text.h"

namespace qor {

// The by-value operations have no failure value: without memory for the
// copy they return the empty string rather than let the exception cross the
// interface. The returned-string operations therefore copy from the fields
// themselves, which gives the same text and lets them report null.
QorString CImplQorXMLObject::GetNameString() {
    return GuardedCall(QorString(), [&] { return QorString(name.data(), name.size()); });
}

QorChar* CImplQorXMLObject::GetName() {
    return MakeReturnedString(name);
}

void CImplQorXMLObject::SetName(const QorChar* text) {
    Touch();
    GuardedCall([&] { name = text; });
}

QorString CImplQorXMLObject::GetAttributeString(const QorChar* attributeName) {
    return GuardedCall(QorString(), [&] {
        auto found = attributes.find(attributeName);
        return found == attributes.end() ? QorString() : QorString(found->second);
    });
}

QorChar* CImplQorXMLObject::GetAttribute(const QorChar* attributeName) {
    return GuardedCall(static_cast<QorChar*>(nullptr), [&] {
        auto found = attributes.find(attributeName);
        if (found == attributes.end()) return MakeReturnedString(QorString());
        return MakeReturnedString(found->second);
    });
}

void CImplQorXMLObject::SetAttribute(const QorChar* attributeName, const QorChar* value) {
    Touch();
    // A failed allocation leaves the entry as it was.
    GuardedCall([&] { attributes.Set(attributeName, value); });
}

int32_t CImplQorXMLObject::GetAttributeInt(const QorChar* attributeName) {
    return GuardedCall(int32_t(0), [&] {
        QorString text = GetAttributeString(attributeName);
        return static_cast<int32_t>(
            ReadInteger(text.c_str(), text.size(), 10, INT32_MIN, INT32_MAX));
    });
}

int64_t CImplQorXMLObject::GetAttributeInt64(const QorChar* attributeName) {
    return GuardedCall(int64_t(0), [&] {
        QorString text = GetAttributeString(attributeName);
        return ReadInteger(text.c_str(), text.size(), 10, INT64_MIN, INT64_MAX);
    });
}

void CImplQorXMLObject::SetAttributeInt(const QorChar* attributeName, int32_t value) {
    GuardedCall([&] { SetAttribute(attributeName, FormatDecimal(value).c_str()); });
}

void CImplQorXMLObject::SetAttributeInt64(const QorChar* attributeName, int64_t value) {
    GuardedCall([&] { SetAttribute(attributeName, FormatDecimal(value).c_str()); });
}

void CImplQorXMLObject::RemoveAttribute(const QorChar* attributeName) {
    Touch();
    GuardedCall([&] { attributes.erase(attributeName); });
}

}  // namespace qor
