// Random rows for differential tests: plain noise, and rows made of runs and
// noise whose lengths sit around the ByteRun1 group limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace test {

using Rng = std::mt19937;

inline std::vector<uint8_t> RandomBytes(Rng& rng, size_t count) {
    std::vector<uint8_t> bytes(count);
    for (auto& byte : bytes) byte = uint8_t(rng());
    return bytes;
}

// A length that is often just below, at or above a ByteRun1 limit (127, 128,
// 255, 256), otherwise anything up to 300.
inline size_t GroupishLength(Rng& rng) {
    static constexpr size_t EDGES[] = {1, 2, 3, 126, 127, 128, 129, 130, 254, 255, 256, 257};
    if (rng() % 2 == 0) return EDGES[rng() % std::size(EDGES)];
    return 1 + rng() % 300;
}

// count bytes of runs (of one byte value) and noise (from a small or a full
// alphabet, so that equal neighbours happen inside it too).
inline std::vector<uint8_t> RunsAndNoise(Rng& rng, size_t count) {
    std::vector<uint8_t> bytes;
    bytes.reserve(count);
    while (bytes.size() < count) {
        const size_t length = GroupishLength(rng);
        const uint32_t kind = rng() % 3;
        const uint8_t value = uint8_t(rng());
        for (size_t i = 0; i < length && bytes.size() < count; ++i) {
            if (kind == 0) bytes.push_back(value);
            else if (kind == 1) bytes.push_back(uint8_t(rng() % 3));
            else bytes.push_back(uint8_t(rng()));
        }
    }
    return bytes;
}

}  // namespace test
