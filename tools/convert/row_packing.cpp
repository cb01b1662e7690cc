#include "tools/convert/row_packing.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "ilbm/common/vector_path.h"

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define ILBM_TOOL_HAS_SSSE3_PATH 1
#endif

namespace tool {

namespace {

// Byte i of a 3-byte pixel row takes byte i + 2, i or i - 2 as i % 3 is 0, 1 or 2.
constexpr int SwapDelta(size_t i) { return i % 3 == 0 ? 2 : i % 3 == 1 ? 0 : -2; }

// For a word at an offset of r modulo 3: the bytes that take byte i + 2, i and i - 2.
constexpr uint64_t SwapMask(size_t r, int delta) {
    uint64_t mask = 0;
    for (size_t i = 0; i < 8; ++i) {
        if (SwapDelta(r + i) == delta) mask |= uint64_t{0xFF} << (8 * i);
    }
    return mask;
}

uint64_t Load64(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// 8 bytes at a time from three overlapping reads where there is room.
void SwapWithWords(const uint8_t* row, size_t bytes, uint8_t* out) {
    static constexpr uint64_t MASKS[3][3] = {
        {SwapMask(0, 2), SwapMask(0, 0), SwapMask(0, -2)},
        {SwapMask(1, 2), SwapMask(1, 0), SwapMask(1, -2)},
        {SwapMask(2, 2), SwapMask(2, 0), SwapMask(2, -2)},
    };
    size_t i = 0;
    for (; i < bytes && i < 8; ++i) out[i] = row[i + SwapDelta(i)];
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 10 <= bytes; i += 8) {
            const uint64_t* mask = MASKS[i % 3];
            const uint64_t word = (Load64(row + i + 2) & mask[0]) | (Load64(row + i) & mask[1]) |
                                  (Load64(row + i - 2) & mask[2]);
            std::memcpy(out + i, &word, sizeof word);
        }
    }
    for (; i < bytes; ++i) out[i] = row[i + SwapDelta(i)];
}

#ifdef ILBM_TOOL_HAS_SSSE3_PATH
// Five pixels a shuffle: each step stores 16 bytes, the last of which the next step
// (15 bytes on) writes again.
__attribute__((target("ssse3"))) void SwapWithShuffles(const uint8_t* row, size_t bytes,
                                                      uint8_t* out) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    size_t i = 0;
    for (; i + 16 <= bytes; i += 15) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_shuffle_epi8(pixels, order));
    }
    SwapWithWords(row + i, bytes - i, out + i);
}
#endif

}  // namespace

void SwapFirstAndThirdBytes(const uint8_t* row, size_t bytes, uint8_t* out) {
#ifdef ILBM_TOOL_HAS_SSSE3_PATH
    static const bool hasSsse3 = __builtin_cpu_supports("ssse3");
    if (hasSsse3) return SwapWithShuffles(row, bytes, out);
#endif
    SwapWithWords(row, bytes, out);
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
    if (bits == 0 && width > 0) return std::memset(indices, 0, width), void();
    UnpackPixelValues(FastestVectorPath(), row, width, bits, indices);
}

void PackIndices(const uint8_t* indices, uint32_t width, int bits, uint8_t* out, size_t outBytes) {
    const size_t packed = (size_t{width} * size_t(bits) + 7) / 8;
    PackPixelValues(FastestVectorPath(), indices, width, bits, out);
    std::memset(out + packed, 0, outBytes - packed);
}

void PackBgr(const uint8_t* rgb, uint32_t width, uint8_t* out, size_t outBytes) {
    const size_t pixelBytes = std::min(outBytes, size_t{3} * width);
    std::memset(out + pixelBytes, 0, outBytes - pixelBytes);
    SwapFirstAndThirdBytes(rgb, pixelBytes, out);
}

}  // namespace tool
