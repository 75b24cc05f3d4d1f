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
        std::unique_ptr<uint16_t[]> pairs;
    };

    std::atomic<Held*> slots[platform::MAX_CODE_PAGE_TABLES] = {};
};

CSharedReadings sharedReadings;

}  // namespace

bool CCodePageReading::DecodeApart(const unsigned char* from, const unsigned char* to, const unsigned char* limit,
                                   WideChar*& out) const {
    return DecodeScalar(from, to, limit, out);
}

void CCodePageReading::FindLeadRanges() {
    unsigned starts[3] = {};
    unsigned ends[3] = {};
    unsigned ranges = 0;
    for (unsigned c = 0x80; c < 0x100 && ranges < 3; ++c) {
        if (!IsLead(c)) continue;
        unsigned last = c;
        while (last + 1 < 0x100 && IsLead(last + 1)) ++last;
        starts[ranges] = c;
        ends[ranges++] = last;
        c = last;
    }
    leadRanges = ranges <= 2;
    if (!leadRanges) return;
    // A range that takes no byte: nothing is below the least signed byte.
    uint8_t shifts[2] = {0, 0};
    uint8_t bounds[2] = {0x80, 0x80};
    for (unsigned r = 0; r < ranges; ++r) {
        shifts[r] = uint8_t(0x80 - starts[r]);
        bounds[r] = uint8_t(ends[r] - starts[r] - 127);
    }
    for (unsigned i = 0; i < 16; ++i) {
        firstShift[i] = shifts[0];
        firstBound[i] = bounds[0];
        secondShift[i] = shifts[1];
        secondBound[i] = bounds[1];
    }
}

const CCodePageReading* CCodePageReading::Shared(const platform::CodePageTable& table) {
    return sharedReadings.For(table);
}

}  // namespace qor
