/*
 * Works out the byte length of a row, whether a palette is free of colour, and which PNG bit depth
 * fits.
 */
#include "tools/image_shape.h"

#include <algorithm>

namespace tool {

size_t RowBytes(const ImageShape& shape) {
    size_t bytesPerPixel = 1;
    if (shape.kind == PixelKind::Grey && shape.bitDepth == 16) bytesPerPixel = 2;
    if (shape.kind == PixelKind::Rgb) bytesPerPixel = shape.bitDepth == 16 ? 6 : 3;
    if (shape.kind == PixelKind::Rgba) bytesPerPixel = 4;
    // A 16-bit Rgb row of 10 pixels takes 60 bytes.
    return size_t{shape.width} * bytesPerPixel;
}

bool PaletteIsGrey(const std::vector<Rgb>& palette) {
    return std::all_of(palette.begin(), palette.end(), [](const Rgb& entry) {
        return entry.red == entry.green && entry.green == entry.blue;
    });
}

int PngDepthFor(int bits) {
    // 3 bits need depth 4, 5 bits need 8, and 0 bits still give 1.
    for (const int depth : {1, 2, 4}) {
        if (bits <= depth) return depth;
    }
    return 8;
}

}  // namespace tool
