// Makes the nothrow forms of operator new and new[] fail on request, so that
// tests reach the paths where the module's buffers cannot be had. The
// replacements come with FailNothrowAllocation: only a program that calls it
// links them from test_support.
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
