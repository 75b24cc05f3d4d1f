// SPDX-License-Identifier: MIT
// Allocation failure on demand: while a CFailingAllocation lives,
// allocation number n (from 0) through operator new throws std::bad_alloc,
// once or from then on. A test program that uses it compiles
// failing_allocation.cpp, which replaces operator new for the whole program.
// A shared library's allocations reach it where the platform resolves
// operator new at run time; elsewhere they simply succeed.
#pragma once

class CFailingAllocation {
public:
    CFailingAllocation(long n, bool persistent);
    ~CFailingAllocation();
    CFailingAllocation(const CFailingAllocation&) = delete;
    CFailingAllocation& operator=(const CFailingAllocation&) = delete;

    // The allocations still to succeed before the failure; with a large n,
    // n minus this is how many were made meanwhile.
    long AllocationsLeft() const;
};

// Blocks from operator new not yet deleted, in the whole program.
long LiveAllocations();
