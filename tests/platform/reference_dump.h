// SPDX-License-Identifier: MIT
// Reads the recorded system conversions (data/windows-conversions): the xz dump of
// whole code pages, and the hand-picked cases with their results.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qor::test {

// One conversion as the system did it: input, result count, output and the
// used-default flag (-1: no flag was passed; decodes have none).
struct RecordedConversion {
    uint32_t codePage = 0;
    bool decode = true;
    std::string bytes;             // decode input, or encode output
    std::u16string units;          // decode output, or encode input
    int result = 0;
    int used = -1;
};

struct RecordedCodePage {
    uint32_t codePage = 0;
    bool valid = false;
    std::vector<RecordedConversion> conversions;
};

// True when this build can read the xz dump.
bool CanReadReferenceDump();

// The records of one code page, read from the dump until its END line;
// codePage 0 when the dump has no such code page or cannot be read.
RecordedCodePage ReadReferenceCodePage(uint32_t codePage);

// The CP header lines of the whole dump: each code page with its validity
// (conversions left empty).
std::vector<RecordedCodePage> ReadReferenceHeaders();

// cases.txt joined with cases.out, line by line; empty when unreadable.
std::vector<RecordedConversion> ReadReferenceCases();

}  // namespace qor::test
