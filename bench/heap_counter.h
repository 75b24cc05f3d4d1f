// SPDX-License-Identifier: MIT
// Heap use of the benchmark process, for the peak memory of a load.
//
// heap_counter.cpp replaces malloc and its relatives for the whole process
// (the executable's definitions take precedence over the C library's for
// every shared library, QorXmlObj and the peers included). Each replacement
// forwards to the C library's allocator and adds or subtracts the usable size
// of the block, so the counts cover operator new, std::string, pugixml's
// pages, tinyxml2's pools and libxml2's xmlMalloc alike. Memory a library
// maps itself (mmap of the file) is not heap and is not counted; none of the
// measured libraries does that here. The benchmark runs on one thread, so
// the counters are plain integers.
#ifndef QORXMLOBJ_BENCH_HEAP_COUNTER_H
#define QORXMLOBJ_BENCH_HEAP_COUNTER_H

#include <cstdint>

namespace bench {

// Bytes in live heap blocks now, and the most there were since the last
// ResetHeapPeak.
int64_t HeapLive();
int64_t HeapPeak();
void ResetHeapPeak();

// Watches one operation: the heap it needed at its peak, and the heap it
// left behind (the tree it built), both relative to the moment the watch
// started.
class CHeapWatch {
public:
    CHeapWatch() : start(HeapLive()) { ResetHeapPeak(); }
    int64_t Peak() const { return HeapPeak() - start; }
    int64_t Retained() const { return HeapLive() - start; }

private:
    int64_t start;
};

}  // namespace bench

#endif
