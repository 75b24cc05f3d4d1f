// SPDX-License-Identifier: MIT
#include "element/code_page_reading.h"

#include <atomic>
#include <memory>

namespace qor {

namespace {

// One slot per table, filled on first use and kept until the library is
// unloaded, as making the rows costs a small file's load a good part of
// its time. Threads that race to fill a slot each make one; one wins and
// the others free theirs, so no lock is needed.
class CSharedReadings {
public:
    ~CSharedReadings() {
        for (auto& slot : slots) delete slot.exchange(nullptr);
    }

    const CCodePageReading* For(const platform::CodePageTable& table) {
        std::atomic<Held*>& slot = slots[table.slot];
        Held* held = slot.load(std::memory_order_acquire);
        if (held != nullptr) return &held->reading;
        auto made = std::make_unique<Held>();
        if (!made->reading.Prepare(table, made->pairs)) return nullptr;
        if (slot.compare_exchange_strong(held, made.get(), std::memory_order_acq_rel)) return &made.release()->reading;
        return &held->reading;
    }

private:
    struct Held {
        CCodePageReading reading;
        std::vector<uint16_t> pairs;
    };

    std::atomic<Held*> slots[platform::MAX_CODE_PAGE_TABLES] = {};
};

CSharedReadings sharedReadings;

}  // namespace

const CCodePageReading* CCodePageReading::Shared(const platform::CodePageTable& table) {
    return sharedReadings.For(table);
}

}  // namespace qor
