#include "bench/bench_rows.h"

#include <cmath>
#include <random>

namespace bench {

Bytes NoiseBytes(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes bytes(count);
    for (auto& byte : bytes) byte = uint8_t(rng());
    return bytes;
}

PhotoPicture::PhotoPicture(int32_t width, int32_t height) : width_(width) {
    for (int c = 0; c < 3; ++c) {
        const double phase = c * 1.7;
        for (int32_t x = 0; x < width; ++x) across_[c].push_back(float(std::sin(x / 210.0 + phase)));
        for (int32_t y = 0; y < height; ++y) down_[c].push_back(float(std::cos(y / 330.0 - phase)));
        for (int32_t d = 0; d < width + height; ++d) diagonal_[c].push_back(float(std::sin(d / 57.0 + phase)));
    }
}

uint8_t PhotoPicture::Sample(int32_t x, int32_t y, int channel) const {
    const float smooth = 128 + 70 * across_[channel][size_t(x)] * down_[channel][size_t(y)] +
                         40 * diagonal_[channel][size_t(x + y)];
    // Sensor-like noise, the same in every run.
    const uint32_t hash = (uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u) ^ (uint32_t(channel) * 977u);
    const int value = int(smooth) + int((hash >> 13) & 3) - 1;
    return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
}

Bytes PhotoPicture::Row(int32_t y, int channels) const {
    Bytes row(size_t(width_) * size_t(channels));
    for (int32_t x = 0; x < width_; ++x) {
        for (int c = 0; c < channels; ++c) {
            row[size_t(x) * size_t(channels) + size_t(c)] = Sample(x, y, channels - 1 - c);
        }
    }
    return row;
}

Bytes EightPlaneRows(const Bytes& values) {
    const size_t rowBytes = size_t(PlaneRowBytes(int32_t(values.size())));
    Bytes planes(rowBytes * 8, 0);
    for (size_t x = 0; x < values.size(); ++x) {
        for (size_t k = 0; k < 8; ++k) {
            if ((values[x] >> k) & 1) planes[k * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    return planes;
}

}  // namespace bench
