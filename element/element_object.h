// SPDX-License-Identifier: MIT
// CImplQorXMLObject: one XML element (name, attributes in name order, child
// elements in order), reference counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "QorXmlObj.h"
#include "element/attribute_map.h"
#include "element/element_parts.h"
#include "element/tree_arena.h"

namespace qor {

class CImplQorXMLObject final : public IQorXMLObject {
public:
    // Count 1, owned by the creator.
    CImplQorXMLObject() = default;
    CImplQorXMLObject(const CImplQorXMLObject&) = delete;
    CImplQorXMLObject& operator=(const CImplQorXMLObject&) = delete;

    void AddRef() override;
    void Release() override;
    QorChar* GetName() override;
    void SetName(const QorChar* text) override;
    ChildVector* FindChildren(const QorChar* childName) override;
    void FreeChildVector(ChildVector* vector) override;
    IQorXMLObject* AddChild(IQorXMLObject* child) override;
    void RemoveChild(IQorXMLObject* child) override;
    void RemoveChildrenByName(const QorChar* childName) override;
    IQorXMLObject* FindChild(const QorChar* childName) override;
    IQorXMLObject* GetSingleChild() override;
    int32_t SetChild(IQorXMLObject* child) override;
    int32_t ReplaceChild(IQorXMLObject* child) override;
    QorChar* GetAttribute(const QorChar* attributeName) override;
    void SetAttribute(const QorChar* attributeName, const QorChar* value) override;
    int32_t GetAttributeInt(const QorChar* attributeName) override;
    void SetAttributeInt(const QorChar* attributeName, int32_t value) override;
    int64_t GetAttributeInt64(const QorChar* attributeName) override;
    void SetAttributeInt64(const QorChar* attributeName, int64_t value) override;
    void RemoveAttribute(const QorChar* attributeName) override;
    int32_t LoadXml(const QorChar* text) override;
    QorChar* GetXml() override;
    int32_t LoadFile(const QorChar* path) override;
    int32_t SaveFile(const QorChar* path) override;
    int32_t IsEqual(IQorXMLObject* other) override;
    int32_t LoadEncryptedHex(const char* hex, const unsigned char* key,
                             uint16_t keyLength) override;
    char* GetEncryptedHex(const unsigned char* key, uint16_t keyLength) override;
    int32_t LoadEncryptedFile(const QorChar* path, const unsigned char* key,
                              uint16_t keyLength) override;
    int32_t SaveEncryptedFile(const QorChar* path, const unsigned char* key,
                              uint16_t keyLength) override;
    QorString GetNameString() override;
    QorString GetAttributeString(const QorChar* attributeName) override;
    QorString GetXmlString() override;

    // A new element, count 1, with roomBytes more bytes in the same
    // allocation (aligned for 8 bytes) for its attribute block, given to
    // AttributeMap::AssignSortedInPlace; *room points to them. A load makes
    // each element and its attributes with one allocation this way. May
    // throw std::bad_alloc.
    static CImplQorXMLObject* CreateWithRoom(size_t roomBytes, void** room);
    // The same in a block of arena, which the element keeps alive.
    static CImplQorXMLObject* CreateInArena(CTreeArena& arena, size_t roomBytes, void** room);
    // Ends an element whose count reached zero and whose children are
    // released: its parts, then its memory (or its share of its block).
    static void Destroy(CImplQorXMLObject* element);

    // Empties the element in place: children released first to last (each
    // destroyed child's own subtree ends before the next sibling is
    // released), then the name and the attributes. Used by the loaders once
    // a document has parsed and its root has been found.
    void Clear();

    // other as this class, or null when it is a host's own implementation
    // of the interface. Told by the virtual table pointer, which every
    // object of this final class shares: a dynamic_cast would read the
    // host's type information, and a host class built without it crashes
    // that.
    CImplQorXMLObject* AsOwnElement(IQorXMLObject* other) const {
        const void* mine;
        const void* theirs;
        std::memcpy(&mine, static_cast<const void*>(this), sizeof(mine));
        std::memcpy(&theirs, static_cast<const void*>(other), sizeof(theirs));
        return mine == theirs ? static_cast<CImplQorXMLObject*>(other) : nullptr;
    }

    ElementName name;
    AttributeMap attributes;
    ChildList children;
    std::atomic<int32_t> refCount{1};
    // The block a load made it in, or (OWNS_TREE) the tree of the last
    // load into it; 0 for neither.
    uintptr_t home = 0;
    static constexpr uintptr_t OWNS_TREE = 1;

    CArenaBlock* ArenaBlock() const {
        return (home & OWNS_TREE) == 0 ? reinterpret_cast<CArenaBlock*>(home) : nullptr;
    }
    CLoadedTree* OwnedTree() const {
        return (home & OWNS_TREE) != 0 ? reinterpret_cast<CLoadedTree*>(home & ~OWNS_TREE) : nullptr;
    }
    // The loaded tree the element belongs to or owns, if any.
    CLoadedTree* Tree() const {
        if (home == 0) return nullptr;
        if (CLoadedTree* owned = OwnedTree()) return owned;
        return ArenaBlock()->tree;
    }
    // Every edit calls this first: a changed tree no longer ends whole.
    void Touch() {
        if (home != 0) Tree()->changed.store(true, std::memory_order_relaxed);
    }
    // The element owns tree (one holder of it, or null) from now on. Only
    // an element on the heap owns one; any other drops it.
    void TakeTree(CLoadedTree* tree);

private:
    friend class CTreeReleaser;
    ~CImplQorXMLObject() = default;
};

// The bytes of an element before the room made with it, aligned for 8.
constexpr size_t ELEMENT_HEAD = (sizeof(CImplQorXMLObject) + 7) & ~size_t(7);

// Inline: a load makes every element of its tree this way.
inline CImplQorXMLObject* CImplQorXMLObject::CreateInArena(CTreeArena& arena, size_t roomBytes, void** room) {
    CArenaBlock* home = nullptr;
    void* memory = arena.Allocate(ELEMENT_HEAD + roomBytes, home);
    auto* element = new (memory) CImplQorXMLObject();
    element->home = reinterpret_cast<uintptr_t>(home);
    *room = static_cast<char*>(memory) + ELEMENT_HEAD;
    return element;
}

// A block of text.size() + 1 zero-filled units holding text; the host frees
// it with QorXmlFreeString. Null when the size does not fit or no memory.
QorChar* MakeReturnedString(std::basic_string_view<QorChar> text);

// Releases every element first to last and frees the vector. Null is fine.
void DestroyChildVector(ChildVector* vector);

}  // namespace qor
