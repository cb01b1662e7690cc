// Sizes of the buffers of one row that the row operations share.
#pragma once

#include <cstddef>

#include "frame/format_info.h"

// The HAM index row: one byte per pixel, padded to whole 32-bit words.
inline size_t HamRowBytes(const FormatInfo& info) { return size_t(HostStride(8, info.width)); }
