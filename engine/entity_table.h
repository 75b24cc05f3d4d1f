// SPDX-License-Identifier: MIT
// Named character references: 130 buckets of packed entries
// (length digit, four-digit code point, lower-case name).
#pragma once

#include "runtime/wide_string.h"

namespace qor {

constexpr int ENTITY_BUCKET_COUNT = 130;
extern const WideChar* const EntityTable[ENTITY_BUCKET_COUNT];

}  // namespace qor
