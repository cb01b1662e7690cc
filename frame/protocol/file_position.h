// Positioning a file through the kernel, for drivers and format handlers alike.
#pragma once

#include <cstdint>

#include "host/kernel.h"

// Positions the file at an offset from its start; true when it got there. An
// offset a signed 32-bit seek cannot reach is never tried.
inline bool SeekTo(int32_t handle, int64_t position) {
    if (position < 0 || position > INT32_MAX) return false;
    return KernelSeek(handle, int32_t(position), KERNEL_SEEK_START) == position;
}
