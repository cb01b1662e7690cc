// The one way the module takes memory: an array from the heap, or null when it
// cannot be had (never throws).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

enum class ArrayFill { zeros, none };

// Zero-filled unless the caller writes every element before reading it.
template <typename T>
std::unique_ptr<T[]> NewArray(int64_t count, ArrayFill fill = ArrayFill::zeros) {
    if (count < 0 || uint64_t(count) > SIZE_MAX / sizeof(T)) return nullptr;
    if (fill == ArrayFill::none) return std::unique_ptr<T[]>(new (std::nothrow) T[size_t(count)]);
    return std::unique_ptr<T[]>(new (std::nothrow) T[size_t(count)]());
}
