// SPDX-License-Identifier: MIT
// Windows gives large pages only to a process holding the lock-pages
// privilege, and only to memory allocated as such: a hint about a heap
// block has nothing to ask for.
#if defined(_WIN32)

#include "platform/memory/large_pages.h"

namespace qor::platform {

void AdviseLargePages(void* start, size_t bytes) {
    (void)start;
    (void)bytes;
}

}  // namespace qor::platform

#endif
