// SPDX-License-Identifier: MIT
// The code page conversions on Windows: the system's own functions, so that
// every code page the system has is available, with its own replacement of
// invalid and unmappable characters.
#ifdef _WIN32

// Ahead of <windows.h>, whose CP_ACP, CP_UTF7 and CP_UTF8 are macros that
// would turn the header's constants of those names into nonsense.
#include "platform/codepages/code_page_conversion.h"

#include "platform/windows/windows_api.h"

namespace qor::platform {

static_assert(sizeof(WideChar) == sizeof(WCHAR), "WideChar is the system's WCHAR");
static_assert(sizeof(int) == sizeof(BOOL), "usedDefaultChar is the system's BOOL");

int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* source,
                        int sourceLength, WideChar* destination, int destinationLength) {
    // The library converts with no flags only; other flags are refused on
    // every platform alike rather than meaning one thing here and another
    // elsewhere.
    if (flags != 0) {
        ::SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    return ::MultiByteToWideChar(codePage, 0, source, sourceLength, destination,
                                 destinationLength);
}

int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const WideChar* source,
                        int sourceLength, char* destination, int destinationLength,
                        const char* defaultChar, int* usedDefaultChar) {
    if (flags != 0) {
        ::SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    return ::WideCharToMultiByte(codePage, 0, source, sourceLength, destination,
                                 destinationLength, defaultChar, usedDefaultChar);
}

uint32_t AnsiCodePage() {
    return ::GetACP();
}

bool DecodesWithinByteCount(uint32_t codePage) {
    return codePage == CP_UTF8;
}

const CodePageTable* ConversionTable(uint32_t) {
    return nullptr;
}

}  // namespace qor::platform

#endif  // _WIN32
