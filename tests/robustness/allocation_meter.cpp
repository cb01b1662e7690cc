#include "tests/robustness/allocation_meter.h"

#include <cstddef>
#include <new>

namespace {

thread_local test::Allocations* current = nullptr;

void Count(std::size_t size) {
    if (current == nullptr) return;
    ++current->count;
    current->bytes += size;
    if (size > current->largest) current->largest = size;
}

}  // namespace

namespace test {

AllocationMeter::AllocationMeter() : outer_(current) { current = &mine_; }
AllocationMeter::~AllocationMeter() { current = outer_; }

}  // namespace test

// The replacements hand out what the ordinary forms do, so the matching
// delete and delete[] stay the library's own.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    Count(size);
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    Count(size);
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
