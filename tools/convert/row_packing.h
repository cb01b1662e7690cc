// Packed host rows (pixels as a bit stream, most significant bit first) to and from
// one value per pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/images/image_shape.h"

namespace tool {

// The value of bitCount bits (at most 32) that start at stream bit bitPosition.
uint32_t ReadBits(const uint8_t* row, uint64_t bitPosition, int bitCount);

// indices[x] = pixel x of a packed row of bits (0 to 8) bits per pixel.
void UnpackIndices(const uint8_t* row, uint32_t width, int bits, uint8_t* indices);

// Packs width values of bits (1 to 8) bits each into out, clearing its outBytes first.
void PackIndices(const uint8_t* indices, uint32_t width, int bits, uint8_t* out, size_t outBytes);

// Pixels of 3 bytes with their first and third bytes exchanged (bytes is a multiple of 3).
void SwapFirstAndThirdBytes(const uint8_t* row, size_t bytes, uint8_t* out);

// rgb (red, green, blue per pixel) to the host's 24-bit order blue, green, red.
void PackBgr(const uint8_t* rgb, uint32_t width, uint8_t* out, size_t outBytes);

}  // namespace tool
