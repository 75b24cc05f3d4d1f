// Allocation failure on demand for the element tests: while a
// FailingAllocation lives, allocation number n (from 0) through operator new
// throws std::bad_alloc, once or from then on. The library's allocations
// reach this program's operator new where the platform resolves it at run
// time; elsewhere every call simply succeeds at once.
#pragma once

class FailingAllocation {
public:
    FailingAllocation(long n, bool persistent);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;
};
