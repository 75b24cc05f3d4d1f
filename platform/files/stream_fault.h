// SPDX-License-Identifier: MIT
// The stream test seam's bookkeeping, shared by every platform's stream; each
// stream only turns a hit into its own platform's error.
#pragma once

#include <cstdint>

#include "platform/files/file_stream.h"

namespace qor::platform {

// True when an armed fault hits this call of step; errorCode then holds the
// code to report. An armed action runs instead, and the step goes ahead.
bool TakeStreamFault(StreamStep step, int32_t& errorCode);

// TakeStreamFault with the hit reported as this platform's error (errno, or
// the last error on Windows); each platform's stream defines it.
bool FaultHits(StreamStep step);

}  // namespace qor::platform
