// SPDX-License-Identifier: MIT
// The benchmark's tables, in markdown: speeds in MB/s of the input file
// (MB = 10^6 bytes), the medians of the repetitions, ratios taken inside
// each repetition and then their median, peak heap as a multiple of the file
// size, the scaling series and the targets.
#ifndef QORXMLOBJ_BENCH_REPORT_H
#define QORXMLOBJ_BENCH_REPORT_H

#include <string>
#include <vector>

#include "bench/input_file.h"
#include "bench/measurement.h"

namespace bench {

struct FileResult {
    InputFile input;
    CRecorder recorder;
    int repetitions;  // run, fewer than asked when the time budget ran out
};

struct RunDescription {
    std::string date;        // UTC
    std::string machine;     // CPU, cores, memory, kernel
    std::string build;       // compiler and flags
    std::string corpus;      // the manifest's header
    std::string peers;       // versions
    std::string revision;    // of the library, when known
    int repetitions = 0;
};

std::string MarkdownReport(const RunDescription& run, const std::vector<FileResult>& results);

}  // namespace bench

#endif
