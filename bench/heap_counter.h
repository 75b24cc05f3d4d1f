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
// measured libraries does that here. The benchmark runs on one thread, and
// its counts are plain integers; what other threads free (a library's
// worker giving a released tree back) is counted apart, atomically, and is
// part of the live heap. The peak is the main thread's view.
#ifndef QORXMLOBJ_BENCH_HEAP_COUNTER_H
#define QORXMLOBJ_BENCH_HEAP_COUNTER_H

#include <cstdint>

namespace bench {

// Bytes in live heap blocks now, and the most there were since the last
// ResetHeapPeak.
int64_t HeapLive();
int64_t HeapPeak();
void ResetHeapPeak();

// Returns once no other thread is giving memory back, so that no measured
// operation gains from a release still under way: when the process has no
// thread but this one (at most 5 s). A library's worker that frees a tree
// ends when it is done; the count of live bytes would not do, as the
// system's taking back of the pages after the last free can run for tens
// of milliseconds without a change. The same for every contestant.
void WaitForQuietHeap();

// Watches one operation: the heap it needed at its peak, and the heap it
// left behind (the tree it built), both relative to the moment the watch
// started.
class CHeapWatch {
public:
    CHeapWatch() : start((WaitForQuietHeap(), HeapLive())) { ResetHeapPeak(); }
    int64_t Peak() const { return HeapPeak() - start; }
    int64_t Retained() const { return HeapLive() - start; }

private:
    int64_t start;
};

}  // namespace bench

#endif
