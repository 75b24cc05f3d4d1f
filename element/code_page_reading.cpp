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

void CCodePageReading::FindLeadRange() {
    // No lead: nothing is below the least signed byte.
    uint8_t best = 0;
    unsigned bestLow = 0;
    unsigned bestHigh = 0;
    unsigned bestSpan = 0x101;
    // XORs of one bit at most, which turn two ranges of leads into one where
    // a code page has them so; the first of the least span, so 0 where the
    // leads are one range already.
    for (unsigned bit = 0; bit <= 8; ++bit) {
        const unsigned mask = bit == 0 ? 0 : 1u << (bit - 1);
        unsigned low = 0x100;
        unsigned high = 0;
        for (unsigned c = 0x80; c < 0x100; ++c) {
            if (!IsLead(c)) continue;
            low = std::min(low, c ^ mask);
            high = std::max(high, c ^ mask);
        }
        if (low > high) break;  // no lead
        if (high - low + 1 < bestSpan) {
            best = uint8_t(mask);
            bestLow = low;
            bestHigh = high;
            bestSpan = high - low + 1;
        }
    }
    const bool any = bestSpan <= 0x100;
    for (unsigned i = 0; i < 16; ++i) {
        leadXor[i] = best;
        leadShift[i] = any ? uint8_t(0x80 - bestLow) : 0;
        leadBound[i] = any ? uint8_t(bestHigh - bestLow - 127) : 0x80;
    }
}

const CCodePageReading* CCodePageReading::Shared(const platform::CodePageTable& table) {
    return sharedReadings.For(table);
}

}  // namespace qor
