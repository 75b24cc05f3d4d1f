// SPDX-License-Identifier: MIT
// Linux backs an anonymous range by transparent huge pages when asked with
// madvise; other systems here get nothing.
#if !defined(_WIN32)

#include "platform/memory/large_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qor::platform {

void AdviseLargePages(void* start, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t PAGE = uintptr_t(1) << 21;
    // Below this the gain is a few faults, and a small block may lie in the
    // allocator's heap among others' memory.
    constexpr size_t SMALLEST = size_t(4) << 20;
    if (start == nullptr || bytes < SMALLEST) return;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(start) + PAGE - 1) & ~(PAGE - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(PAGE - 1);
    // A refusal (a kernel without huge pages) leaves the usual pages.
    if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

}  // namespace qor::platform

#endif
