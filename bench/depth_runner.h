// SPDX-License-Identifier: MIT
// The depth benchmark: serialising, saving, loading and releasing a chain of
// elements nested `levels` deep, with plain names and with odd ones.
#ifndef QORXMLOBJ_BENCH_DEPTH_RUNNER_H
#define QORXMLOBJ_BENCH_DEPTH_RUNNER_H

#include <string>

namespace bench {

// Runs both chains `repetitions` times (SaveFile writes into
// scratchFolder) and returns the markdown table of the medians.
std::string RunDepth(int repetitions, int levels, const std::string& scratchFolder);

}  // namespace bench

#endif
