// Checked output for the write handler: a page counts as written only when every
// byte reached the file where it was meant to go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// A page that cannot be written in full answers -1, the code the save driver also
// gives when the page header cannot be written.
inline constexpr int32_t RESULT_PAGE_NOT_WRITTEN = -1;

// Writes count bytes; true only when the kernel took all of them. A count of 0
// writes nothing, since a zero-length write would set the end of the file.
bool WriteBytes(int32_t handle, const void* bytes, uint32_t count);
// Positions the file at an offset from its start; true when it got there.
bool SeekTo(int32_t handle, int64_t position);
// The current position, or -1 when the kernel cannot tell.
int32_t CurrentPosition(int32_t handle);
// Moves the position forward without writing; answers the new position or -1.
int32_t SkipBytes(int32_t handle, int32_t count);
// A chunk id, or a chunk header (id and size), in file order.
bool WriteChunkId(int32_t handle, uint32_t id);
bool WriteChunkHeader(int32_t handle, uint32_t id, uint32_t size);

inline void StoreBe16(uint8_t* out, uint32_t value) {
    out[0] = uint8_t(value >> 8);
    out[1] = uint8_t(value);
}
inline void StoreBe32(uint8_t* out, uint32_t value) {
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}

// An array from the heap, or null when it cannot be had (never throws).
template <typename T>
std::unique_ptr<T[]> NewArray(size_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}
