// SPDX-License-Identifier: MIT
// Reference counting and the destruction of trees.
//
// A tree can be deeper than any thread's stack, so an element whose count
// reaches zero never destroys its children by recursion. Each Release that
// ends an element, and each Clear, runs a driver: an explicit stack of
// dying elements, each with the index of the next child to release. The
// driver drops the references to its own elements itself, without calling
// their Release, and pushes those that die; it releases that child's
// children before going on with the next sibling, so the order stays depth
// first, exactly as if each element had released its children itself.
//
// A Release that reaches one of our elements from anywhere else (a host's
// child whose own Release, run by a driver, drops a tree of ours, a
// SetChild or a load in there) runs a driver of its own, so the element and
// all it releases are gone when that call returns. Stack grows only with
// such nesting through host code, never with the depth of a tree.
#include <cstdlib>
#include <new>
#include <vector>

#include "element/element_object.h"

namespace qor {

class CTreeReleaser {
public:
    struct Frame {
        CImplQorXMLObject* element;
        size_t nextChild;
        bool destroy;  // false for Clear: the element itself lives on
    };

    static void Run(CImplQorXMLObject* element, bool destroy) {
        CTreeReleaser releaser;
        if (releaser.Push(element, destroy)) {
            releaser.Drain();
            return;
        }
        // No memory for even one frame: fall back to direct release, which
        // recurses only as deep as nested failures do.
        ReleaseAllDirectly(element, destroy);
    }

    // Drops one reference; true when that was the last one. acq_rel: the
    // thread that destroys must see every write made by the threads that
    // dropped their references before it. The new count is 0 or below when
    // the old one was 1 or below; comparing the old one needs no
    // subtraction that could overflow.
    static bool DropReference(CImplQorXMLObject* element) {
        return element->refCount.fetch_sub(1, std::memory_order_acq_rel) <= 1;
    }

private:
    std::vector<Frame> frames;

    bool Push(CImplQorXMLObject* element, bool destroy) {
        EndOwnedTree(element);
        try {
            frames.push_back(Frame{element, 0, destroy});
            return true;
        } catch (const std::bad_alloc&) {
            return false;
        }
    }

    void Drain() {
        while (!frames.empty()) {
            Frame& top = frames.back();
            CImplQorXMLObject* element = top.element;
            if (top.nextChild < element->children.size()) {
                IQorXMLObject* child = element->children[top.nextChild++];
                // `top` is not used after this: a push may move it.
                if (CImplQorXMLObject* own = element->AsOwnElement(child)) {
                    if (DropReference(own) && !Push(own, true)) Run(own, true);
                } else {
                    child->Release();
                }
                continue;
            }
            bool destroy = top.destroy;
            frames.pop_back();
            Finish(element, destroy);
        }
    }

    static void Finish(CImplQorXMLObject* element, bool destroy) {
        element->children.clear();
        element->name.clear();
        element->attributes.clear();
        if (destroy) CImplQorXMLObject::Destroy(element);
    }

    // The tree the element owns ends whole when it can; otherwise its
    // elements are released one by one like any others.
    static void EndOwnedTree(CImplQorXMLObject* element) {
        CLoadedTree* tree = element->OwnedTree();
        if (tree == nullptr) return;
        element->home = 0;
        if (tree->EndWhole()) {
            element->children.clear();
            return;
        }
        tree->changed.store(true, std::memory_order_relaxed);
        tree->Drop();
    }

    static void ReleaseAllDirectly(CImplQorXMLObject* element, bool destroy) {
        EndOwnedTree(element);
        for (size_t i = 0; i < element->children.size(); ++i) {
            element->children[i]->Release();
        }
        Finish(element, destroy);
    }
};

CImplQorXMLObject* CImplQorXMLObject::CreateWithRoom(size_t roomBytes, void** room) {
    void* memory = ::operator new(ELEMENT_HEAD + roomBytes);
    // Nothing in the construction throws.
    auto* element = new (memory) CImplQorXMLObject();
    *room = static_cast<char*>(memory) + ELEMENT_HEAD;
    return element;
}

void CImplQorXMLObject::Destroy(CImplQorXMLObject* element) {
    CArenaBlock* home = element->ArenaBlock();
    element->~CImplQorXMLObject();
    if (home != nullptr) {
        EndArenaElement(home);
    } else {
        ::operator delete(static_cast<void*>(element));
    }
}

void CImplQorXMLObject::TakeTree(CLoadedTree* tree) {
    if (tree == nullptr) return;
    if (home != 0) {
        tree->changed.store(true, std::memory_order_relaxed);
        tree->Drop();
        return;
    }
    home = reinterpret_cast<uintptr_t>(tree) | OWNS_TREE;
}

void CImplQorXMLObject::AddRef() {
    refCount.fetch_add(1, std::memory_order_relaxed);
    if (CArenaBlock* arena = ArenaBlock()) {
        arena->tree->outsideReferences.fetch_add(1, std::memory_order_relaxed);
    }
}

void CImplQorXMLObject::Release() {
    // Counted while this reference still keeps the element and its tree
    // alive. A release that ends the element takes an edit before it (the
    // element was taken out of its tree), so the tree no longer ends whole
    // and the count does not matter then.
    if (CArenaBlock* arena = ArenaBlock()) {
        arena->tree->outsideReferences.fetch_sub(1, std::memory_order_relaxed);
    }
    if (CTreeReleaser::DropReference(this)) CTreeReleaser::Run(this, true);
}

void CImplQorXMLObject::Clear() {
    // A tree the element owns ends here; a tree it belongs to has changed.
    if (ArenaBlock() != nullptr) Touch();
    CTreeReleaser::Run(this, false);
}

void DestroyChildVector(ChildVector* vector) {
    if (vector == nullptr) return;
    for (IQorXMLObject* element : *vector) element->Release();
    vector->clear();
    delete vector;
}

void CImplQorXMLObject::FreeChildVector(ChildVector* vector) {
    DestroyChildVector(vector);
}

QorChar* MakeReturnedString(std::basic_string_view<QorChar> text) {
    // The unit count and the byte size must both fit 32 bits.
    if (text.size() >= 0x7FFFFFFFu) return nullptr;
    size_t count = text.size() + 1;
    auto* block = static_cast<QorChar*>(std::calloc(count, sizeof(QorChar)));
    if (block == nullptr) return nullptr;
    text.copy(block, text.size());
    return block;
}

}  // namespace qor
