// Running out of memory while a document is built or parsed: allocation n
// fails, once or from then on, for n = 0, 1, 2, ... until the call succeeds.
// The exception reaches the caller, nothing leaks (the sanitizer build checks
// that), and a document that existed before stays destructible and usable.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

#include "common/qor_text.h"
#include "engine/xml_doc.h"
#include "index_check.h"

namespace {

std::atomic<long> allocationsBeforeFailure{-1};  // -1: no failure armed
std::atomic<bool> failurePersists{false};

}  // namespace

void* operator new(std::size_t size) {
    const long left = allocationsBeforeFailure.load();
    if (left == 0) {
        if (!failurePersists) allocationsBeforeFailure = -1;
        throw std::bad_alloc();
    }
    if (left > 0) allocationsBeforeFailure = left - 1;
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

// The replacements pair malloc with free; the compiler, seeing only the
// standard names, would call that a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](std::size_t size) { return operator new(size); }

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace qor {
namespace {

// Arms a failure at allocation n for the life of the object.
class CFailingAllocation {
public:
    CFailingAllocation(long n, bool persists) {
        failurePersists = persists;
        allocationsBeforeFailure = n;
    }
    ~CFailingAllocation() {
        allocationsBeforeFailure = -1;
        failurePersists = false;
    }
    CFailingAllocation(const CFailingAllocation&) = delete;
    CFailingAllocation& operator=(const CFailingAllocation&) = delete;
};

// A text that takes every allocating path: table growth past a page, the
// open-tag stack past its room, the open-name index, records.
WideString HungryText() {
    WideString text = QT("<r>");
    for (int i = 0; i < 70; ++i) text += QT("<a x='1'>");
    text += QT("</q><1></r>");
    for (int i = 0; i < 70000; ++i) text += QT("<b/>");
    return text;
}

// How many allocations a parse of `text` into a fresh document makes.
long AllocationsOfParse(const WideString& text) {
    CXmlDoc doc;
    const long budget = std::numeric_limits<long>::max() / 2;
    allocationsBeforeFailure = budget;
    doc.SetDocumentText(text.c_str());
    const long used = budget - allocationsBeforeFailure.load();
    allocationsBeforeFailure = -1;
    return used;
}

TEST(AllocationFailure, ANewDocumentEitherExistsOrThrows) {
    for (bool persists : {false, true}) {
        for (long n = 0;; ++n) {
            bool failed = false;
            {
                CFailingAllocation failing(n, persists);
                try {
                    CXmlDoc doc;
                } catch (const std::bad_alloc&) {
                    failed = true;
                }
            }
            if (!failed) break;
        }
    }
}

TEST(AllocationFailure, AFailedParseLeavesAUsableDocument) {
    const WideString text = HungryText();
    const long total = AllocationsOfParse(text);
    ASSERT_GT(total, 20);
    for (bool persists : {false, true}) {
        SCOPED_TRACE(persists ? "failures persist" : "one failure");
        int thrown = 0;
        // Every allocation up to the total, the later ones sampled.
        for (long n = 0; n <= total; n += 1 + n / 16) {
            CXmlDoc doc;
            ASSERT_TRUE(doc.SetDocumentText(QT("<old/>")));
            {
                CFailingAllocation failing(n, persists);
                try {
                    doc.SetDocumentText(text.c_str());
                } catch (const std::bad_alloc&) {
                    ++thrown;
                }
            }
            ASSERT_TRUE(IndexIsConsistent(doc)) << "failure at allocation " << n;
            EXPECT_EQ(doc.currentIndex, 0);
            EXPECT_TRUE(doc.SetDocumentText(QT("<again/>"))) << "failure at allocation " << n;
        }
        EXPECT_GT(thrown, 3);
    }
}

}  // namespace
}  // namespace qor
