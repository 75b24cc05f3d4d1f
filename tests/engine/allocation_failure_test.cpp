// SPDX-License-Identifier: MIT
// Running out of memory while a document is built or parsed: allocation n
// fails, once or from then on, for n = 0, 1, 2, ... until the call succeeds.
// The exception reaches the caller, nothing leaks (the sanitizer build checks
// that), and a document that existed before stays destructible and usable.
#include <gtest/gtest.h>

#include <limits>
#include <new>

#include "common/failing_allocation.h"
#include "common/qor_text.h"
#include "engine/xml_doc.h"
#include "index_check.h"

namespace qor {
namespace {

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
    CFailingAllocation counting(budget, false);
    doc.SetDocumentText(text.c_str());
    return budget - counting.AllocationsLeft();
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
