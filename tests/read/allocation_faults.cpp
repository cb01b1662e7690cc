// The read tests fail nothrow allocations on request.
#include "tests/support/allocation_faults.cpp"
