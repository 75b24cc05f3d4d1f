// SPDX-License-Identifier: MIT
// The shared index check as a GoogleTest assertion.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/index_check.h"

namespace qor {

inline testing::AssertionResult IndexIsConsistent(const CXmlDoc& doc) {
    const std::string fault = FindIndexFault(doc);
    if (fault.empty()) return testing::AssertionSuccess();
    return testing::AssertionFailure() << fault;
}

}  // namespace qor
