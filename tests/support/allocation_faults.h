// Makes the nothrow forms of operator new and new[] fail on request, so that
// tests reach the paths where the module's buffers cannot be had. A program
// that uses it compiles tests/support/allocation_faults.cpp among its sources.
#pragma once

namespace test {

// The nth nothrow allocation from now (1 is the next one) answers null; 0 stops
// failing. Only allocations made on the calling thread count.
void FailNothrowAllocation(int nth);

// Fails the nth nothrow allocation for the length of a scope.
class NothrowAllocationFailure {
public:
    explicit NothrowAllocationFailure(int nth) { FailNothrowAllocation(nth); }
    ~NothrowAllocationFailure() { FailNothrowAllocation(0); }
    NothrowAllocationFailure(const NothrowAllocationFailure&) = delete;
    NothrowAllocationFailure& operator=(const NothrowAllocationFailure&) = delete;
};

}  // namespace test
