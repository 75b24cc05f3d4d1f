// SPDX-License-Identifier: MIT
// What one file's runs leave behind: for every operation, its time in each
// repetition, the heap it needed, the size of what it wrote, or why it failed.
#ifndef QORXMLOBJ_BENCH_MEASUREMENT_H
#define QORXMLOBJ_BENCH_MEASUREMENT_H

#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bench/heap_counter.h"

namespace bench {

struct OpRecord {
    std::vector<double> seconds;   // by repetition; NaN where it did not run
    std::vector<double> peakBytes;  // by repetition, for loads
    std::vector<double> retainedBytes;
    size_t outputBytes = 0;        // what a save wrote, last repetition
    std::string failure;           // empty unless it failed
};

class CRecorder {
public:
    explicit CRecorder(int count) : repetitions(count) {}

    void StartRepetition(int index) { current = index; }

    void Time(const std::string& op, double seconds) { Slot(Get(op).seconds) = seconds; }
    void Memory(const std::string& op, const CHeapWatch& watch) {
        OpRecord& record = Get(op);
        Slot(record.peakBytes) = static_cast<double>(watch.Peak());
        Slot(record.retainedBytes) = static_cast<double>(watch.Retained());
    }
    void Output(const std::string& op, size_t bytes) { Get(op).outputBytes = bytes; }
    void Fail(const std::string& op, const std::string& why) {
        OpRecord& record = Get(op);
        if (record.failure.empty()) record.failure = why;
    }

    // The operations recorded so far, by name.
    const std::map<std::string, OpRecord>& All() const { return ops; }

    // Null when the operation never ran.
    const OpRecord* Find(const std::string& op) const {
        auto found = ops.find(op);
        return found == ops.end() ? nullptr : &found->second;
    }

private:
    OpRecord& Get(const std::string& op) {
        OpRecord& record = ops[op];
        if (record.seconds.empty()) {
            record.seconds.assign(repetitions, NAN);
            record.peakBytes.assign(repetitions, NAN);
            record.retainedBytes.assign(repetitions, NAN);
        }
        return record;
    }
    double& Slot(std::vector<double>& values) { return values[current]; }

    int repetitions;
    int current = 0;
    std::map<std::string, OpRecord> ops;
};

// Wall time of one call of `work`, in seconds, started once the heap is
// quiet. Afterwards the bench waits again before it goes on: a block
// allocated while a release still frees (even one too small to count)
// could land above the freed memory and keep the heap from shrinking, and
// the next operation would find pages that a host would not.
template <class Work>
double Seconds(Work&& work) {
    WaitForQuietHeap();
    auto start = std::chrono::steady_clock::now();
    work();
    auto end = std::chrono::steady_clock::now();
    WaitForQuietHeap();
    return std::chrono::duration<double>(end - start).count();
}

}  // namespace bench

#endif
