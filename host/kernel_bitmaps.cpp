// Colour order of a bitmap's pixels: 0 is blue, green, red; 1 is red, green, blue.
#include "host/kernel_core.h"

#include <cstddef>
#include <utility>

#include "host/kernel.h"

namespace kernel_core {
namespace {

bool IsColorOrder(int32_t order) {
    return order == KERNEL_COLOR_ORDER_BGR || order == KERNEL_COLOR_ORDER_RGB;
}

// Only 24-bit pixels held by the bitmap, in one of the two orders, have bytes to move.
bool NeedsRearranging(const HostBitmap& bitmap, int32_t order) {
    return bitmap.bitsPerPixel == 24 && bitmap.pixels != nullptr &&
           IsColorOrder(bitmap.colorOrder) && bitmap.colorOrder != order;
}

// Every row's pixels lie within its stride, so the swap stays inside the rows.
bool RowsFit(const HostBitmap& bitmap) {
    if (bitmap.width < 0 || bitmap.height < 0) return false;
    return bitmap.width == 0 || bitmap.height == 0 ||
           int64_t{bitmap.bytesPerLine} >= int64_t{bitmap.width} * 3;
}

void SwapBlueAndRed(HostBitmap& bitmap) {
    const size_t rowBytes = size_t(bitmap.width) * 3;
    for (int32_t y = 0; y < bitmap.height; ++y) {
        uint8_t* row = bitmap.pixels + size_t(y) * size_t(bitmap.bytesPerLine);
        for (size_t x = 0; x < rowBytes; x += 3) std::swap(row[x], row[x + 2]);
    }
}

}  // namespace

int32_t ChangeColorOrder(HostBitmap* bitmap, int32_t order) {
    if (bitmap == nullptr || !IsColorOrder(order)) return -1;
    if (NeedsRearranging(*bitmap, order)) {
        if (!RowsFit(*bitmap)) return -1;
        SwapBlueAndRed(*bitmap);
    }
    bitmap->colorOrder = order;
    return 1;
}

}  // namespace kernel_core
