// SPDX-License-Identifier: MIT
// Hints to the system about large blocks the library is about to fill.
#pragma once

#include <cstddef>

namespace qor::platform {

// Asks for the whole 2 MiB pages within the bytes at start to be backed by
// large pages where the system offers them for the asking, so that filling
// a block of hundreds of megabytes takes a page fault for every 2 MiB, not
// for every 4 KiB. Only a hint: blocks under a few megabytes and systems
// without such pages are left as they are, and nothing fails.
void AdviseLargePages(void* start, size_t bytes);

}  // namespace qor::platform
