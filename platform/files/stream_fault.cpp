// SPDX-License-Identifier: MIT
#include "platform/files/stream_fault.h"

namespace qor::platform {

namespace {

struct StreamFault {
    StreamStep step = STREAM_STEP_NONE;
    int32_t count = 0;
    int32_t errorCode = 0;
    void (*action)(void*) = nullptr;
    void* context = nullptr;
};

// One slot per thread: arming again replaces it, and other threads' steps never see it.
thread_local StreamFault armedFault;

}  // namespace

void SetStreamFault(StreamStep step, int32_t count, int32_t errorCode) {
    armedFault = StreamFault{step, count, errorCode, nullptr, nullptr};
}

void SetStreamAction(StreamStep step, int32_t count, void (*action)(void*), void* context) {
    armedFault = StreamFault{step, count, 0, action, context};
}

bool TakeStreamFault(StreamStep step, int32_t& errorCode) {
    // Other steps leave the count alone: with count 3, two matching calls pass and the third hits;
    // 0 or 1 hits the first.
    if (armedFault.step != step || --armedFault.count > 0) return false;
    StreamFault hit = armedFault;
    // Disarmed before the action runs, so a step taken inside it cannot hit again, and a fault it
    // arms itself is kept.
    armedFault = StreamFault();
    if (hit.action != nullptr) {
        hit.action(hit.context);
        return false;
    }
    errorCode = hit.errorCode;
    return true;
}

}  // namespace qor::platform
