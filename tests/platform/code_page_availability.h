// SPDX-License-Identifier: MIT
// Whether the code page tests can run a code page here. The library's own
// layer has every code page the tests name; on Windows the tests run on the
// system's functions, and under Wine some code pages (the ISO-2022, EUC,
// GB18030, HZ and ISCII ones) are missing, so tests of those skip there
// instead of failing.
#pragma once

#include <cstdint>

#include "platform/codepages/code_page_conversion.h"

namespace qor::test {

inline bool IsCodePageAvailable(uint32_t codePage) {
#if defined(_WIN32)
    return qor::platform::MultiByteToWideChar(codePage, 0, "a", 1, nullptr, 0) > 0;
#else
    (void)codePage;
    return true;
#endif
}

}  // namespace qor::test
