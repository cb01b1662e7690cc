#include "tests/support/allocation_faults.h"

#include <cstddef>
#include <new>

namespace {

thread_local int countdown = 0;

bool ThisAllocationFails() {
    if (countdown <= 0) return false;
    return --countdown == 0;
}

}  // namespace

namespace test {

void FailNothrowAllocation(int nth) { countdown = nth; }

}  // namespace test

// The replacements hand out what the ordinary forms do, so the matching
// delete and delete[] stay the library's own.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (ThisAllocationFails()) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (ThisAllocationFails()) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
