// Rows for the benchmarks: noise, and rows of a smooth, photo-like picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame/protocol/format_info.h"

namespace bench {

using Bytes = std::vector<uint8_t>;

inline constexpr int32_t ROW_PIXELS = 4096;
inline constexpr int32_t PAGE_PIXELS = 4096;

Bytes NoiseBytes(size_t count, uint32_t seed);

// A picture of smooth gradients with a little noise in the two low bits of
// each sample, so that compression meets both runs and noise as in a photo.
class PhotoPicture {
public:
    PhotoPicture(int32_t width, int32_t height);
    uint8_t Sample(int32_t x, int32_t y, int channel) const;
    // Row y: one byte per pixel (channels 1), or blue, green, red (channels 3).
    Bytes Row(int32_t y, int channels) const;

private:
    int32_t width_;
    std::vector<float> across_[3];
    std::vector<float> down_[3];
    std::vector<float> diagonal_[3];
};

// The 8 plane rows of a row of 8-bit values, plane 0 first, as a file row holds them.
Bytes EightPlaneRows(const Bytes& values);
// Bytes per plane row of a row of width pixels.

}  // namespace bench
