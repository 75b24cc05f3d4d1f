// Children found, added, removed, set and replaced by exact name. Children
// are reached only through the interface: any IQorXMLObject may be a child.
#include <algorithm>
#include <new>

#include "element/element_object.h"

namespace qor {

namespace {

bool HasName(IQorXMLObject* child, const QorChar* wanted) {
    return child->GetNameString() == wanted;
}

// Releases every entry that `remove` selects; the others keep their order.
template <typename Predicate>
void ReleaseEntries(std::vector<IQorXMLObject*>& children, Predicate remove) {
    size_t kept = 0;
    std::vector<IQorXMLObject*> released;
    released.reserve(children.size());  // the one step that can fail, before any change
    for (size_t i = 0; i < children.size(); ++i) {
        if (remove(children[i])) {
            released.push_back(children[i]);
        } else {
            children[kept++] = children[i];
        }
    }
    children.resize(kept);
    // Released after the list is consistent, first to last, so that a child
    // whose destruction looks at its old parent finds a valid list.
    for (IQorXMLObject* child : released) child->Release();
}

}  // namespace

ChildVector* CImplQorXMLObject::FindChildren(const QorChar* childName) {
    try {
        auto* found = new ChildVector();
        if (childName == nullptr) return found;
        try {
            for (IQorXMLObject* child : children) {
                if (HasName(child, childName)) {
                    found->push_back(child);
                    child->AddRef();
                }
            }
        } catch (const std::bad_alloc&) {
            DestroyChildVector(found);
            return nullptr;
        }
        return found;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

IQorXMLObject* CImplQorXMLObject::AddChild(IQorXMLObject* child) {
    try {
        children.push_back(child);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    child->AddRef();
    return child;
}

void CImplQorXMLObject::RemoveChild(IQorXMLObject* child) {
    if (child == nullptr) return;
    try {
        ReleaseEntries(children, [child](IQorXMLObject* entry) { return entry == child; });
    } catch (const std::bad_alloc&) {
    }
}

void CImplQorXMLObject::RemoveChildrenByName(const QorChar* childName) {
    if (childName == nullptr) return;
    try {
        ReleaseEntries(children,
                       [childName](IQorXMLObject* entry) { return HasName(entry, childName); });
    } catch (const std::bad_alloc&) {
    }
}

IQorXMLObject* CImplQorXMLObject::FindChild(const QorChar* childName) {
    if (childName == nullptr) return nullptr;
    ChildVector* found = FindChildren(childName);
    if (found == nullptr) return nullptr;
    IQorXMLObject* result = found->size() == 1 ? (*found)[0] : nullptr;
    FreeChildVector(found);
    return result;
}

IQorXMLObject* CImplQorXMLObject::GetSingleChild() {
    return children.size() == 1 ? children[0] : nullptr;
}

int32_t CImplQorXMLObject::SetChild(IQorXMLObject* child) {
    if (child == nullptr) return 0;
    try {
        QorString wanted = child->GetNameString();
        bool present = false;
        ReleaseEntries(children, [&](IQorXMLObject* entry) {
            if (entry == child) {
                present = true;
                return false;
            }
            return entry->GetNameString() == wanted;
        });
        if (!present && AddChild(child) == nullptr) return 0;
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int32_t CImplQorXMLObject::ReplaceChild(IQorXMLObject* child) {
    if (child == nullptr) return 0;
    try {
        QorString wanted = child->GetNameString();
        IQorXMLObject* old = FindChild(wanted.c_str());
        if (old == nullptr) return 0;
        if (old == child) return 1;
        // Reserve first so that the append below cannot fail after the old
        // child is gone.
        children.reserve(children.size() + 1);
        RemoveChild(old);
        AddChild(child);
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

}  // namespace qor
