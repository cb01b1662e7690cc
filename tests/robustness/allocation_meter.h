// Counts the nothrow allocations the calling thread makes while a meter is
// open: every buffer of the module and of the kernel's palettes comes from
// them. The program that uses it compiles allocation_meter.cpp, which replaces
// the nothrow forms of operator new; counting is per thread, so threads do not mix.
#pragma once

#include <cstdint>

namespace test {

struct Allocations {
    uint64_t count = 0;
    uint64_t bytes = 0;    // requested in all, freed or not
    uint64_t largest = 0;  // the largest single request
};

class AllocationMeter {
public:
    AllocationMeter();
    ~AllocationMeter();
    AllocationMeter(const AllocationMeter&) = delete;
    AllocationMeter& operator=(const AllocationMeter&) = delete;

    // What was asked for since the meter opened.
    Allocations Seen() const { return mine_; }

private:
    Allocations* outer_;
    Allocations mine_;
};

}  // namespace test
