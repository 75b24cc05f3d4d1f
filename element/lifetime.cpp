// Reference counting and the destruction of trees.
//
// A tree can be deeper than any thread's stack, so an element whose count
// reaches zero never destroys its children by recursion. The first element
// to die on a thread becomes the driver: it keeps an explicit stack of dying
// elements, each with the index of the next child to release. A child that
// dies while the driver runs (its Release is called from the driver's loop)
// only pushes itself; the driver then releases that child's children before
// going on with the next sibling, so the order stays depth first, exactly as
// if each element had released its children itself.
//
// Only destruction is handed to a running driver. Clear is asked for by a
// loader that fills the element right after it, so it must be done when it
// returns: it runs a driver of its own even when a host's child, released
// by an outer driver, loads into one of our elements.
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

    // The driver running on this thread, if any.
    static thread_local CTreeReleaser* active;

    static void Run(CImplQorXMLObject* element, bool destroy) {
        if (destroy && active != nullptr && active->Push(element, destroy)) return;
        CTreeReleaser releaser;
        {
            // Restored however the drain ends: an exception from a host's
            // Release must not leave this thread pointing at a dead driver.
            CActiveScope scope(&releaser);
            if (releaser.Push(element, destroy)) {
                releaser.Drain();
                return;
            }
        }
        // No memory for even one frame: fall back to direct release, which
        // recurses only as deep as nested failures do.
        ReleaseAllDirectly(element, destroy);
    }

private:
    std::vector<Frame> frames;

    class CActiveScope {
    public:
        explicit CActiveScope(CTreeReleaser* driver) : outer(active) { active = driver; }
        ~CActiveScope() { active = outer; }
        CActiveScope(const CActiveScope&) = delete;
        CActiveScope& operator=(const CActiveScope&) = delete;

    private:
        CTreeReleaser* outer;
    };

    bool Push(CImplQorXMLObject* element, bool destroy) {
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
                // May push a frame for the child; `top` is not used after it.
                child->Release();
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
        if (destroy) delete element;
    }

    static void ReleaseAllDirectly(CImplQorXMLObject* element, bool destroy) {
        for (size_t i = 0; i < element->children.size(); ++i) {
            element->children[i]->Release();
        }
        Finish(element, destroy);
    }
};

thread_local CTreeReleaser* CTreeReleaser::active = nullptr;

CImplQorXMLObject* CImplQorXMLObject::CreateWithRoom(size_t roomBytes, void** room) {
    constexpr size_t head = (sizeof(CImplQorXMLObject) + 7) & ~size_t(7);
    void* block = ::operator new(head + roomBytes);
    // Nothing in the construction throws.
    auto* element = new (block) CImplQorXMLObject();
    *room = static_cast<char*>(block) + head;
    return element;
}

void CImplQorXMLObject::AddRef() {
    refCount.fetch_add(1, std::memory_order_relaxed);
}

void CImplQorXMLObject::Release() {
    // acq_rel: the thread that destroys must see every write made by the
    // threads that dropped their references before it. The new count is 0 or
    // below when the old one was 1 or below; comparing the old one needs no
    // subtraction that could overflow.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) <= 1) {
        CTreeReleaser::Run(this, true);
    }
}

void CImplQorXMLObject::Clear() {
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
