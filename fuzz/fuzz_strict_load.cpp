// SPDX-License-Identifier: MIT
// The strict loader against the tolerant one on the same input: the bytes as
// UTF-16 units (DecodeUnits) and, with their zero bytes removed as a file
// reader removes them, as UTF-8 and as Shift_JIS. Any difference in verdict
// or tree is a crash, with the first difference on standard error.
#include <algorithm>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_input.h"
#include "fuzz/loader_difference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string units = qor::fuzz::TextLoaderDifference(qor::fuzz::DecodeUnits(data, size));
    if (!units.empty()) std::fprintf(stderr, "as UTF-16: %s\n", units.c_str());
    FUZZ_CHECK(units.empty());

    std::string bytes(reinterpret_cast<const char*>(data), size);
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
    const std::string utf8 = qor::fuzz::Utf8LoaderDifference(bytes);
    if (!utf8.empty()) std::fprintf(stderr, "as UTF-8: %s\n", utf8.c_str());
    FUZZ_CHECK(utf8.empty());

    const std::string sjis = qor::fuzz::BytesLoaderDifference(932, bytes);
    if (!sjis.empty()) std::fprintf(stderr, "as Shift_JIS: %s\n", sjis.c_str());
    FUZZ_CHECK(sjis.empty());
    return 0;
}
