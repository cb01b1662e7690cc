// Pictures as the PNG and Netpbm sides of the tool see them: kind, size, palette, row layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tool {

struct Rgb {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// Rows are: Indexed and Grey (8 bits) one byte per pixel; Grey (16 bits) two bytes per
// pixel, most significant first; Rgb three bytes (16 bits: six, each sample most
// significant byte first), Rgba four, in that order.
enum class PixelKind { Indexed, Grey, Rgb, Rgba };

// A pixel's width to height, as ILBM's xAspect:yAspect hold it (1 to 255 each);
// 0:0 for square pixels or none given.
struct PixelAspect {
    uint8_t x = 0;
    uint8_t y = 0;
};

struct ImageShape {
    uint32_t width = 0;
    uint32_t height = 0;
    PixelKind kind = PixelKind::Rgb;
    // Indexed: bits of an index (0 to 8); Grey: 1, 2, 4, 8 or 16 (values below 8 are
    // still one byte per pixel); Rgb: 8 or 16; Rgba: 8.
    int bitDepth = 8;
    std::vector<Rgb> palette;  // Indexed: 2^bitDepth entries
    PixelAspect aspect;        // from a PNG's pHYs
};

size_t RowBytes(const ImageShape& shape);
// The pixel aspect of PNG pHYs pixels per unit: a pixel is perUnitY / perUnitX as
// wide as it is high, brought to the nearest ratio of bytes.
PixelAspect AspectOfPixelsPerUnit(uint32_t perUnitX, uint32_t perUnitY);
bool PaletteIsGrey(const std::vector<Rgb>& palette);
// The PNG depth (1, 2, 4 or 8) that holds values of bits bits (0 to 8).
int PngDepthFor(int bits);

}  // namespace tool
