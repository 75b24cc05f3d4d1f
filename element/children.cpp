// SPDX-License-Identifier: MIT
// Children found, added, removed, set and replaced by exact name. Children
// are reached only through the interface: any IQorXMLObject may be a child.
#include "element/element_object.h"
#include "element/guarded_call.h"

namespace qor {

namespace {

// Our own children are compared in place: their GetNameString would copy
// the name, and a copy that fails must not make a name seem different. A
// host's child is asked through the interface.
bool HasName(const CImplQorXMLObject& parent, IQorXMLObject* child, const QorString& wanted) {
    if (const CImplQorXMLObject* own = parent.AsOwnElement(child)) return own->name == wanted;
    return child->GetNameString() == wanted;
}

// Releases every entry that `remove` selects; the others keep their order.
// Every entry is judged before the list changes, so that a judgement that
// throws (a host's GetNameString without memory) or no memory for the work
// lists leaves the list exactly as it was, and the exception goes on.
template <typename Predicate>
void ReleaseEntries(ChildList& children, Predicate remove) {
    std::vector<unsigned char> drop(children.size(), 0);
    std::vector<IQorXMLObject*> released;
    released.reserve(children.size());
    for (size_t i = 0; i < children.size(); ++i) {
        if (remove(children[i])) {
            drop[i] = 1;
            released.push_back(children[i]);
        }
    }
    if (released.empty()) return;
    size_t kept = 0;
    for (size_t i = 0; i < children.size(); ++i) {
        if (drop[i] == 0) children[kept++] = children[i];
    }
    children.resize(kept);
    // Released after the list is consistent, first to last, so that a child
    // whose destruction looks at its old parent finds a valid list.
    for (IQorXMLObject* child : released) child->Release();
}

}  // namespace

ChildVector* CImplQorXMLObject::FindChildren(const QorChar* childName) {
    ChildVector* found = nullptr;
    ChildVector* result = GuardedCall(static_cast<ChildVector*>(nullptr), [&] {
        found = new ChildVector();
        if (childName == nullptr) return found;
        const QorString wanted(childName);
        for (IQorXMLObject* child : children) {
            if (HasName(*this, child, wanted)) {
                found->push_back(child);
                child->AddRef();
            }
        }
        return found;
    });
    // A search that failed half way gives back the references it took.
    if (result == nullptr) DestroyChildVector(found);
    return result;
}

IQorXMLObject* CImplQorXMLObject::AddChild(IQorXMLObject* child) {
    Touch();
    const bool added = GuardedCall(false, [&] {
        children.push_back(child);
        return true;
    });
    if (!added) return nullptr;
    child->AddRef();
    return child;
}

void CImplQorXMLObject::RemoveChild(IQorXMLObject* child) {
    Touch();
    if (child == nullptr) return;
    GuardedCall([&] {
        ReleaseEntries(children, [child](IQorXMLObject* entry) { return entry == child; });
    });
}

void CImplQorXMLObject::RemoveChildrenByName(const QorChar* childName) {
    Touch();
    if (childName == nullptr) return;
    GuardedCall([&] {
        const QorString wanted(childName);
        ReleaseEntries(children, [this, &wanted](IQorXMLObject* entry) {
            return HasName(*this, entry, wanted);
        });
    });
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
    Touch();
    if (child == nullptr) return 0;
    return GuardedCall(int32_t(0), [&] {
        QorString wanted = child->GetNameString();
        // Room for the append first, so that it cannot fail once the
        // namesakes are gone.
        children.reserve(children.size() + 1);
        bool present = false;
        ReleaseEntries(children, [&](IQorXMLObject* entry) {
            if (entry == child) {
                present = true;
                return false;
            }
            return HasName(*this, entry, wanted);
        });
        if (!present) AddChild(child);
        return int32_t(1);
    });
}

int32_t CImplQorXMLObject::ReplaceChild(IQorXMLObject* child) {
    Touch();
    if (child == nullptr) return 0;
    return GuardedCall(int32_t(0), [&]() -> int32_t {
        QorString wanted = child->GetNameString();
        IQorXMLObject* old = FindChild(wanted.c_str());
        if (old == nullptr) return 0;
        if (old == child) return 1;
        // Room for the append first, so that it cannot fail after the old
        // child is gone; and the removal itself, not RemoveChild, which
        // would swallow its own failure and let the new child stand beside
        // the old one.
        children.reserve(children.size() + 1);
        ReleaseEntries(children, [old](IQorXMLObject* entry) { return entry == old; });
        AddChild(child);
        return 1;
    });
}

}  // namespace qor
