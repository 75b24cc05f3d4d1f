// SPDX-License-Identifier: MIT
// On Windows every set is freed on the caller's thread: a worker would have
// to outlive DllMain's unload, where it can be neither joined nor stopped
// safely.
#include "platform/memory/block_release.h"

namespace qor::platform {

void ReleaseBlocksSoon(void* const* blocks, size_t count, size_t, BlockFree free) noexcept {
    for (size_t i = 0; i < count; ++i) free(blocks[i]);
}

void PrepareReleaseSoon() noexcept {}

size_t PendingReleaseBytes() noexcept { return 0; }

void WaitForReleases() noexcept {}

}  // namespace qor::platform
