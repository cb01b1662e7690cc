/*
 * Converts single rows between packed pixels and one byte per index, and from RGB to BGR. Packed
 * bits run from the highest bit of each byte down, and the reading and packing functions must
 * agree on that.
 */
#include "tools/row_packing.h"

#include <cstring>

namespace tool {

// Rows are rounded up to 4 bytes: 33 pixels of 1 bit take 8. The 64-bit product keeps wide rows
// from overflowing.
size_t HostStride(uint32_t width, int bitsPerPixel) {
    const uint64_t bits = uint64_t{width} * static_cast<uint64_t>(bitsPerPixel);
    return static_cast<size_t>((bits + 31) / 32 * 4);
}

uint32_t ReadBits(const uint8_t* row, uint64_t bitPosition, int bitCount) {
    uint32_t value = 0;
    for (int i = 0; i < bitCount; ++i, ++bitPosition) {
        const unsigned bit = (row[bitPosition / 8] >> (7 - bitPosition % 8)) & 1u;
        value = (value << 1) | bit;
    }
    return value;
}

void UnpackIndices(const uint8_t* row, uint32_t width, int bits, uint8_t* indices) {
    if (bits == 8) {
        std::memcpy(indices, row, width);
        return;
    }
    if (bits == 1 || bits == 2 || bits == 4) {
        const int perByte = 8 / bits;
        const unsigned mask = (1u << bits) - 1;
        for (uint32_t x = 0; x < width; ++x) {
            // With 2 bits, pixel 1 is shifted by 8 - 2 * 2 = 4, which brings down bits 5 and 4.
            const int shift = 8 - bits * (static_cast<int>(x % perByte) + 1);
            indices[x] = static_cast<uint8_t>((row[x / perByte] >> shift) & mask);
        }
        return;
    }
    for (uint32_t x = 0; x < width; ++x) {
        indices[x] = static_cast<uint8_t>(ReadBits(row, uint64_t{x} * bits, bits));
    }
}

void PackIndices(const uint8_t* indices, uint32_t width, int bits, uint8_t* out, size_t outBytes) {
    // Clears the padding too; the loop below only sets bits, so it relies on zeros.
    std::memset(out, 0, outBytes);
    if (bits == 8) {
        std::memcpy(out, indices, width);
        return;
    }
    uint64_t position = 0;
    for (uint32_t x = 0; x < width; ++x) {
        for (int bit = bits - 1; bit >= 0; --bit, ++position) {
            if ((indices[x] >> bit) & 1u)
                out[position / 8] |= static_cast<uint8_t>(0x80u >> (position % 8));
        }
    }
}

void PackBgr(const uint8_t* rgb, uint32_t width, uint8_t* out, size_t outBytes) {
    std::memset(out, 0, outBytes);
    for (uint32_t x = 0; x < width; ++x) {
        out[3 * x] = rgb[3 * x + 2];
        out[3 * x + 1] = rgb[3 * x + 1];
        out[3 * x + 2] = rgb[3 * x];
    }
}

}  // namespace tool
