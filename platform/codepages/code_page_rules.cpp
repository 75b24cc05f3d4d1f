// SPDX-License-Identifier: MIT
// Facts about the system's code pages that hold on every platform, so the
// callers above can ask them whichever conversion pair is underneath.
#include "platform/codepages/code_page_conversion.h"

namespace qor::platform {

bool RefusesDefaultCharacter(uint32_t codePage) {
    switch (codePage) {
    case 50220: case 50221: case 50222: case 50225: case 50227: case 50229:
    case 52936: case 54936: case 65000: case 65001:
        return true;
    default:
        return codePage >= 57002 && codePage <= 57011;
    }
}

}  // namespace qor::platform
