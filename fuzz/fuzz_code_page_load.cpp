// SPDX-License-Identifier: MIT
// The strict pass over the bytes of each table code page it reads itself,
// against the tolerant load of what the platform's conversion decodes them
// to. The first two bytes (low byte first) name the code page; a number that
// names none of them picks one by its remainder. The rest after a third
// byte, its zero bytes removed as the file reader removes them, is the
// document. When the third byte is odd the document is mended first: each
// lead byte has a trail that makes a character with it (the byte after it,
// or one put in), and a byte that is no character alone becomes one that
// is, so that the pass reads runs of characters itself instead of handing
// the text on at the first byte it refuses. Any difference in verdict or
// tree is a crash, with the first difference on standard error. On exit it
// says how the strict pass settled each code page's loads.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/loader_difference.h"
#include "platform/codepages/code_page_conversion.h"
#include "platform/codepages/code_page_table.h"

namespace {

// The bytes and pairs of a code page that the platform decodes to a
// character of their own above ASCII (not to what an undefined pair
// decodes to), found with the conversion itself rather than with the
// reading under test.
struct CPageCharacters {
    bool lead[256] = {};
    std::vector<uint8_t> singles;
    std::vector<uint8_t> trails[256];  // for each lead byte, its trails of 0x40 and above
};

uint16_t DecodedAlone(uint32_t page, const char* bytes, int count) {
    qor::WideChar units[4];
    const int n = qor::platform::MultiByteToWideChar(page, 0, bytes, count, units, 4);
    return n == 1 ? uint16_t(units[0]) : 0;
}

const CPageCharacters& CharactersOf(uint32_t page) {
    static std::map<uint32_t, CPageCharacters> found;
    auto [at, made] = found.try_emplace(page);
    CPageCharacters& characters = at->second;
    if (!made) return characters;
    const qor::platform::CodePageTable& table = *qor::platform::ConversionTable(page);
    const auto own = [&](uint16_t unit) { return unit >= 0x80 && unit != table.unicodeDefault; };
    for (unsigned b = 0x80; b < 0x100; ++b) {
        characters.lead[b] = table.leadRows != nullptr && table.leadRows[b] != 0;
        const char one[1] = {char(b)};
        if (!characters.lead[b]) {
            if (own(DecodedAlone(page, one, 1))) characters.singles.push_back(uint8_t(b));
            continue;
        }
        for (unsigned trail = 0x40; trail < 0x100; ++trail) {
            const char two[2] = {char(b), char(trail)};
            if (own(DecodedAlone(page, two, 2))) characters.trails[b].push_back(uint8_t(trail));
        }
    }
    return characters;
}

// The first of choices at or above wanted, else the first of all.
uint8_t AtOrAbove(const std::vector<uint8_t>& choices, unsigned wanted) {
    const auto it = std::lower_bound(choices.begin(), choices.end(), wanted);
    return it != choices.end() ? *it : choices.front();
}

// bytes with every byte above ASCII made part of a character the page has.
std::string Mended(uint32_t page, const std::string& bytes) {
    const CPageCharacters& characters = CharactersOf(page);
    unsigned firstLead = 0;
    for (unsigned b = 0x80; b < 0x100 && firstLead == 0; ++b) {
        if (!characters.trails[b].empty()) firstLead = b;
    }
    std::string mended;
    mended.reserve(bytes.size() + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80 || (!characters.lead[b] && std::binary_search(characters.singles.begin(),
                                                                    characters.singles.end(), b))) {
            mended += char(b);
        } else if (!characters.trails[b].empty()) {
            // The byte after it is its trail when it can be; else a trail
            // comes in between, and the markup after the lead stays.
            const std::vector<uint8_t>& trails = characters.trails[b];
            const unsigned next = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
            mended += char(b);
            if (std::binary_search(trails.begin(), trails.end(), next)) {
                mended += char(next);
                ++i;
            } else {
                mended += char(AtOrAbove(trails, next));
            }
        } else if (!characters.singles.empty()) {
            mended += char(AtOrAbove(characters.singles, b));
        } else if (firstLead != 0) {
            mended += char(firstLead);
            mended += char(characters.trails[firstLead].front());
        }
    }
    return mended;
}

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

    const bool mend = (input.Byte() & 1) != 0;
    std::string bytes(reinterpret_cast<const char*>(input.Rest()), input.RestSize());
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
    if (mend) bytes = Mended(page, bytes);
    qor::StrictLoad outcome = qor::StrictLoad::FAULT;
    const std::string difference = qor::fuzz::BytesLoaderDifference(page, bytes, &outcome);
    if (!difference.empty()) {
        std::fprintf(stderr, "as code page %u%s: %s\n", page, mend ? ", mended" : "", difference.c_str());
    }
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
