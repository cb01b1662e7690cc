// The host-side layout of a page's rows, as both the load and the save driver
// describe it once the handler has described the page.
#pragma once

#include <cstdint>

#include "frame/protocol/format_info.h"

// At least one row per strip; the host stride of a row and the image's size.
inline void DescribeStrip(FormatInfo& info) {
    if (info.rowsPerStrip < 1) info.rowsPerStrip = 1;
    info.stride = int32_t(HostStride(info.bitsPerPixel, info.width));
    info.imageSize = uint32_t(int64_t(info.height) * info.stride);
}
