// SPDX-License-Identifier: MIT
#include <QorXmlObj.h>

#include <cstring>

#if defined(_WIN32)
// Builds one element through the public header, reads back an attribute and the name, then
// releases it; the exit code tells which check failed, 0 meaning none.
#define QT(s) L##s
#else
#define QT(s) u##s
#endif
#define QOR_TEXT(x) #x
// The extra step expands the argument before # takes it; QOR_TEXT alone would yield the macro's
// name.
#define QOR_STRING(x) QOR_TEXT(x)

int main() {
#ifdef QOR_EXPECTED_VERSION
    const char* version = QOR_STRING(QORXMLOBJ_VERSION_MAJOR) "." QOR_STRING(
        QORXMLOBJ_VERSION_MINOR) "." QOR_STRING(QORXMLOBJ_VERSION_PATCH);
    if (std::strcmp(version, QOR_EXPECTED_VERSION) != 0) return 4;
#endif
    static_assert(QORXMLOBJ_VERSION == QORXMLOBJ_VERSION_MAJOR * 10000 +
                                           QORXMLOBJ_VERSION_MINOR * 100 +
                                           QORXMLOBJ_VERSION_PATCH,
                  "the combined version");
    IQorXMLObject* root = CreateQorXmlObjInstance();
    if (root == nullptr) return 1;
    root->SetName(QT("root"));
    root->SetAttributeInt(QT("n"), 42);
    int ok = root->GetAttributeInt(QT("n")) == 42 ? 0 : 2;
    QorChar* name = root->GetName();
    // 3 replaces a 2 left by the attribute check.
    if (name == nullptr || name[0] != QT('r')) ok = 3;
    QorXmlFreeString(name);
    root->Release();
    return ok;
}
