// SPDX-License-Identifier: MIT
// The Windows contract of the two conversions, on top of the library's own
// codecs: the argument checks and the choice of codec by code page. Each
// codec reports its output size as a 64-bit count or a negative failure;
// here every failure, and every size beyond int, becomes 0.
#include "platform/codepages/code_page_conversion.h"

#include <climits>

#include "platform/codepages/code_page_table.h"
#include "platform/codepages/hz_codec.h"
#include "platform/codepages/icu_code_pages.h"
#include "platform/codepages/utf7_codec.h"
#include "platform/codepages/utf8_codec.h"

namespace qor::platform {

namespace {

constexpr uint32_t CP_OEMCP = 1;
constexpr uint32_t CP_MACCP = 2;
constexpr uint32_t CP_THREAD_ACP = 3;

// The system code pages of this platform, as a Windows machine set up for
// Western Europe has them.
constexpr uint32_t ANSI_CODE_PAGE = 1252;
constexpr uint32_t OEM_CODE_PAGE = 437;
constexpr uint32_t MAC_CODE_PAGE = 10000;

uint32_t ResolveCodePage(uint32_t codePage) {
    switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP:
        return ANSI_CODE_PAGE;
    case CP_OEMCP:
        return OEM_CODE_PAGE;
    case CP_MACCP:
        return MAC_CODE_PAGE;
    default:
        return codePage;
    }
}


// A negative length means "through the terminating zero", which counts as
// part of the source.
template <typename Unit>
bool SourceLength(const Unit* source, int sourceLength, size_t* length) {
    // An explicit length is taken as it is, so zeros inside the source are ordinary units. Both
    // callers have already turned away length 0.
    if (sourceLength >= 0) {
        *length = size_t(sourceLength);
        return true;
    }
    size_t n = 0;
    while (source[n] != 0) ++n;
    // The length with its zero must still fit an int: n = INT_MAX - 1 passes and gives INT_MAX,
    // one more is refused. For "abc" n is 3 and the length 4; an empty string gives 1, so its
    // terminator is still converted.
    if (n >= size_t(INT_MAX)) return false;
    *length = n + 1;
    return true;
}

// CONVERT_NO_ROOM (-1) and CONVERT_FAILED (-2) both end as 0, so a caller cannot tell them apart.
// A count of 2147483648 also gives 0 instead of wrapping to a negative int.
int ToResult(int64_t converted) {
    return converted > 0 && converted <= INT_MAX ? int(converted) : 0;
}

}  // namespace

uint32_t AnsiCodePage() {
    return ANSI_CODE_PAGE;
}

// Resolving first makes CP_ACP ask about 1252 rather than about 0, the same page the conversion
// itself will use.
bool DecodesWithinByteCount(uint32_t codePage) {
    const uint32_t resolved = ResolveCodePage(codePage);
    return resolved == CP_UTF8 || FindCodePageTable(resolved) != nullptr;
}

const CodePageTable* ConversionTable(uint32_t codePage) {
    return FindCodePageTable(ResolveCodePage(codePage));
}

int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* source,
                        int sourceLength, WideChar* destination, int destinationLength) {
    // A null destination is accepted only with length 0, the counting call. Refusing negative
    // lengths here also keeps the later cast to size_t from producing a huge capacity.
    if (flags != 0 || !source || sourceLength == 0 || destinationLength < 0 ||
        (!destination && destinationLength > 0)) {
        return 0;
    }
    size_t length;
    if (!SourceLength(source, sourceLength, &length)) return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(source);
    // With length 0 even a real buffer is dropped, because a null output is what tells a codec to
    // count; a buffer with no room would be reported as too small instead.
    WideChar* out = destinationLength > 0 ? destination : nullptr;
    const size_t capacity = size_t(destinationLength);
    const uint32_t resolved = ResolveCodePage(codePage);
    switch (resolved) {
    case CP_UTF8:
        return ToResult(Utf8ToUtf16(bytes, length, out, capacity));
    case CP_UTF7:
        return ToResult(Utf7ToUtf16(bytes, length, out, capacity));
    default:
        break;
    }
    if (const CodePageTable* table = FindCodePageTable(resolved)) {
        return ToResult(TableToUtf16(*table, bytes, length, out, capacity));
    }
    if (const IcuCodePage* icu = FindIcuCodePage(resolved)) {
        return ToResult(IcuToUtf16(*icu, bytes, length, out, capacity));
    }
    return 0;
}

int WideCharToMultiByte(uint32_t codePage, uint32_t flags, const WideChar* source,
                        int sourceLength, char* destination, int destinationLength,
                        const char* defaultChar, int* usedDefaultChar) {
    // Source and destination may not start at the same address, since the bytes written would
    // overwrite units not yet read.
    if (flags != 0 || !source || sourceLength == 0 || destinationLength < 0 ||
        (!destination && destinationLength > 0) ||
        static_cast<const void*>(source) == static_cast<const void*>(destination)) {
        return 0;
    }
    const uint32_t resolved = ResolveCodePage(codePage);
    // Tested on the resolved page and before any codec runs, so a refused call leaves the
    // destination and the flag untouched.
    if (RefusesDefaultCharacter(resolved) && (defaultChar || usedDefaultChar)) return 0;
    size_t length;
    if (!SourceLength(source, sourceLength, &length)) return 0;
    auto* out = destinationLength > 0 ? reinterpret_cast<unsigned char*>(destination) : nullptr;
    const size_t capacity = size_t(destinationLength);
    switch (resolved) {
    case CP_UTF8:
        return ToResult(Utf16ToUtf8(source, length, out, capacity));
    case CP_UTF7:
        return ToResult(Utf16ToUtf7(source, length, out, capacity));
    // HZ has its own encoder; MultiByteToWideChar has no such case and sends this page through the
    // table and ICU lookups.
    case HZ_CODE_PAGE:
        return ToResult(Utf16ToHz(source, length, out, capacity));
    default:
        break;
    }
    if (const CodePageTable* table = FindCodePageTable(resolved)) {
        return ToResult(Utf16ToTable(*table, source, length, out, capacity, defaultChar,
                                     usedDefaultChar));
    }
    if (const IcuCodePage* icu = FindIcuCodePage(resolved)) {
        return ToResult(Utf16ToIcu(*icu, source, length, out, capacity, defaultChar,
                                   usedDefaultChar));
    }
    return 0;
}

}  // namespace qor::platform
