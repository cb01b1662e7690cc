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

struct ImageShape {
    uint32_t width = 0;
    uint32_t height = 0;
    PixelKind kind = PixelKind::Rgb;
    // Indexed: bits of an index (0 to 8); Grey: 1, 2, 4, 8 or 16 (values below 8 are
    // still one byte per pixel); Rgb: 8 or 16; Rgba: 8.
    int bitDepth = 8;
    std::vector<Rgb> palette;  // Indexed: 2^bitDepth entries
};

size_t RowBytes(const ImageShape& shape);
bool PaletteIsGrey(const std::vector<Rgb>& palette);
// The PNG depth (1, 2, 4 or 8) that holds values of bits bits (0 to 8).
int PngDepthFor(int bits);

}  // namespace tool
