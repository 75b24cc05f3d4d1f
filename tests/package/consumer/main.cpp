#include <QorXmlObj.h>

int main() {
    IQorXMLObject* root = CreateQorXmlObjInstance();
    if (root == nullptr) return 1;
    root->SetName(u"root");
    root->SetAttributeInt(u"n", 42);
    int ok = root->GetAttributeInt(u"n") == 42 ? 0 : 2;
    QorChar* name = root->GetName();
    if (name == nullptr || name[0] != u'r') ok = 3;
    QorXmlFreeString(name);
    root->Release();
    return ok;
}
