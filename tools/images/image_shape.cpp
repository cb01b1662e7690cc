/*
 * Stateless helpers that derive row sizes, pixel aspects, palette greyness and PNG depths from a
 * picture's numbers.
 */
#include "tools/images/image_shape.h"

#include <algorithm>
#include <numeric>

namespace tool {

size_t RowBytes(const ImageShape& shape) {
    size_t bytesPerPixel = 1;
    if (shape.kind == PixelKind::Grey && shape.bitDepth == 16) bytesPerPixel = 2;
    if (shape.kind == PixelKind::Rgb) bytesPerPixel = shape.bitDepth == 16 ? 6 : 3;
    if (shape.kind == PixelKind::Rgba) bytesPerPixel = 4;
    return size_t{shape.width} * bytesPerPixel;
}

PixelAspect AspectOfPixelsPerUnit(uint32_t perUnitX, uint32_t perUnitY) {
    if (perUnitX == 0 || perUnitY == 0 || perUnitX == perUnitY) return {};
    const uint32_t divisor = std::gcd(perUnitX, perUnitY);
    // The axes swap, since more pixels per unit across make each one narrower: 300 by 150 gives
    // 1:2.
    uint64_t x = perUnitY / divisor;
    uint64_t y = perUnitX / divisor;
    constexpr uint64_t LARGEST = 255;
    const uint64_t larger = std::max(x, y);
    if (larger > LARGEST) {
        // Rounds to nearest but never to 0: 1000:3 becomes 255:1, as (3 * 255 + 500) / 1000 is 1.
        x = std::max<uint64_t>(1, (x * LARGEST + larger / 2) / larger);
        y = std::max<uint64_t>(1, (y * LARGEST + larger / 2) / larger);
    }
    // Rounding can level the two: 1000:999 becomes 255:255, which counts as square.
    if (x == y) return {};
    return {static_cast<uint8_t>(x), static_cast<uint8_t>(y)};
}

bool PaletteIsGrey(const std::vector<Rgb>& palette) {
    return std::all_of(palette.begin(), palette.end(), [](const Rgb& entry) {
        return entry.red == entry.green && entry.green == entry.blue;
    });
}

int PngDepthFor(int bits) {
    for (const int depth : {1, 2, 4}) {
        if (bits <= depth) return depth;
    }
    return 8;
}

}  // namespace tool
