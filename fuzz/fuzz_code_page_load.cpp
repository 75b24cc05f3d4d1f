// SPDX-License-Identifier: MIT
// The strict pass over the bytes of each table code page it reads itself,
// against the tolerant load of what the platform's conversion decodes them
// to. The first two bytes (low byte first) name the code page; a number that
// names none of them picks one by its remainder. The rest, its zero bytes
// removed as the file reader removes them, is the document. Any difference
// in verdict or tree is a crash, with the first difference on standard
// error. On exit it says how the strict pass settled each code page's loads.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/loader_difference.h"

namespace {

struct COutcomes {
    size_t loaded = 0;
    size_t faults = 0;
    size_t unsure = 0;
};

// What the strict pass made of each code page's inputs, for the summary.
struct CCounts {
    std::map<uint32_t, COutcomes> pages;
    ~CCounts() {
        if (pages.empty()) return;
        std::string summary;
        for (const auto& [page, outcomes] : pages) {
            summary += " " + std::to_string(page) + ":" + std::to_string(outcomes.loaded) + "/" +
                       std::to_string(outcomes.faults) + "/" + std::to_string(outcomes.unsure);
        }
        std::fprintf(stderr, "fuzz_code_page_load: loaded/faults/unsure by code page:%s\n", summary.c_str());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CCounts counts;
    const std::vector<uint32_t>& pages = qor::fuzz::ByteReadCodePages();
    if (pages.empty()) return 0;  // a platform that converts by itself: no table is read as bytes
    qor::fuzz::CInputReader input(data, size);
    const uint32_t number = input.Word();
    const uint32_t page =
        std::binary_search(pages.begin(), pages.end(), number) ? number : pages[number % pages.size()];

    std::string bytes(reinterpret_cast<const char*>(input.Rest()), input.RestSize());
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
    qor::StrictLoad outcome = qor::StrictLoad::FAULT;
    const std::string difference = qor::fuzz::BytesLoaderDifference(page, bytes, &outcome);
    if (!difference.empty()) std::fprintf(stderr, "as code page %u: %s\n", page, difference.c_str());
    FUZZ_CHECK(difference.empty());

    COutcomes& outcomes = counts.pages[page];
    switch (outcome) {
    case qor::StrictLoad::LOADED:
        ++outcomes.loaded;
        break;
    case qor::StrictLoad::FAULT:
        ++outcomes.faults;
        break;
    case qor::StrictLoad::UNSURE:
        ++outcomes.unsure;
        break;
    }
    return 0;
}
