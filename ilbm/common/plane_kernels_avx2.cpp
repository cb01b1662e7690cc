// The plane-row kernels with 32-byte vectors, for x86 processors with AVX2:
// two blocks per step, and byte shuffles for the packing of depths below 8.
#include "ilbm/common/vector_path.h"

#if defined(__i386__) || defined(__x86_64__)

// The standard headers first: only this file's own functions get the wider target.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#define ILBM_KERNEL_SHUFFLES 1
#include "ilbm/common/plane_kernels.h"
#include "ilbm/common/wide_pixels_avx2.h"

namespace {

using plane_kernels::LaneShuffle;
using plane_kernels::Shuffle;
using Pair = bit_matrix::BlockOf<32>;
constexpr size_t LANE = bit_matrix::BLOCK_COLUMNS;

using Bytes32 = bit_matrix::Vectors<32>::Bytes;

constexpr size_t PIXEL3_BLOCK = 3 * bit_matrix::BLOCK_PIXELS;  // bytes of one block's pixels

// Byte BYTE of 16 pixels of 3 bytes, from the CHUNK-th 16 of their 48 bytes.
constexpr LaneShuffle SplitShuffle(int byte, int chunk) {
    LaneShuffle shuffle{};
    for (int i = 0; i < 32; ++i) {
        const int at = 3 * (i % 16) + byte - 16 * chunk;
        shuffle.index[i] = at >= 0 && at < 16 ? int8_t(at) : int8_t(-128);
    }
    return shuffle;
}

// The CHUNK-th 16 of 48 bytes of 16 pixels, from the lane of their byte BYTE.
constexpr LaneShuffle JoinShuffle(int byte, int chunk) {
    LaneShuffle shuffle{};
    for (int i = 0; i < 32; ++i) {
        const int at = 16 * chunk + i % 16;
        shuffle.index[i] = at % 3 == byte ? int8_t(at / 3) : int8_t(-128);
    }
    return shuffle;
}

template <int BYTE, int CHUNK>
constexpr LaneShuffle SPLIT = SplitShuffle(BYTE, CHUNK);
template <int BYTE, int CHUNK>
constexpr LaneShuffle JOIN = JoinShuffle(BYTE, CHUNK);

// 16 bytes at first in the low lane, 16 at second in the high one, by two
// whole loads and a blend (no lane crossing); the 16 bytes after first and
// the 16 before second must be readable.
Bytes32 LoadLanePair(const uint8_t* first, const uint8_t* second) {
    Bytes32 low, high;
    std::memcpy(&low, first, sizeof low);
    std::memcpy(&high, second - LANE, sizeof high);
    return __builtin_shufflevector(low, high, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 48,
                                   49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63);
}

void StoreLanePair(const Bytes32& v, uint8_t* first, uint8_t* second) {
    const bit_matrix::Bytes16 low = __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                                            12, 13, 14, 15);
    const bit_matrix::Bytes16 high = __builtin_shufflevector(v, v, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                                                             25, 26, 27, 28, 29, 30, 31);
    std::memcpy(first, &low, LANE);
    std::memcpy(second, &high, LANE);
}

// Two blocks of 3-byte pixels (the second PIXEL3_BLOCK bytes on) to one pair
// per pixel byte: groups[j] the values of byte j.
void SplitPixelBytes(const uint8_t* pixels, Pair groups[3]) {
    for (size_t r = 0; r < bit_matrix::BLOCK_ROWS; ++r) {
        const uint8_t* at = pixels + 3 * LANE * r;
        const Bytes32 v0 = LoadLanePair(at, at + PIXEL3_BLOCK);
        const Bytes32 v1 = LoadLanePair(at + LANE, at + LANE + PIXEL3_BLOCK);
        const Bytes32 v2 = LoadLanePair(at + 2 * LANE, at + 2 * LANE + PIXEL3_BLOCK);
        groups[0].row[r] = Shuffle(v0, SPLIT<0, 0>) | Shuffle(v1, SPLIT<0, 1>) | Shuffle(v2, SPLIT<0, 2>);
        groups[1].row[r] = Shuffle(v0, SPLIT<1, 0>) | Shuffle(v1, SPLIT<1, 1>) | Shuffle(v2, SPLIT<1, 2>);
        groups[2].row[r] = Shuffle(v0, SPLIT<2, 0>) | Shuffle(v1, SPLIT<2, 1>) | Shuffle(v2, SPLIT<2, 2>);
    }
}

// The CHUNK-th 16 bytes of 16 pixels per lane from the lanes of their bytes.
template <int CHUNK>
Bytes32 JoinChunk(const Bytes32& a, const Bytes32& b, const Bytes32& c) {
    return Shuffle(a, JOIN<0, CHUNK>) | Shuffle(b, JOIN<1, CHUNK>) | Shuffle(c, JOIN<2, CHUNK>);
}

// The inverse of ThreeGroupValues; a pixel's first byte holds the highest 8 planes.
void StoreThreeGroups(Pair groups[3], size_t i, uint8_t* const planes[24]) {
    for (size_t j = 0; j < 3; ++j) {
        bit_matrix::ValuesToPlanes(groups[j]);
        for (size_t r = 0; r < bit_matrix::BLOCK_ROWS; ++r) {
            bit_matrix::StoreRow(groups[j], r, planes[8 * (2 - j) + r] + 2 * LANE * i);
        }
    }
}

void ThreeBytePixelsToPlanes(const uint8_t* pixels, size_t pairs, uint8_t* const planes[24]) {
    for (size_t i = 0; i < pairs; ++i, pixels += 2 * PIXEL3_BLOCK) {
        Pair groups[3];
        SplitPixelBytes(pixels, groups);
        StoreThreeGroups(groups, i, planes);
    }
}

// groups[j] of pair i: the values of byte j of every pixel, planes 16 - 8j to 23 - 8j.
void ThreeGroupValues(const uint8_t* const planes[24], size_t i, Pair groups[3]) {
    for (size_t j = 0; j < 3; ++j) {
        for (size_t r = 0; r < bit_matrix::BLOCK_ROWS; ++r) {
            bit_matrix::LoadRow(groups[j], r, planes[8 * (2 - j) + r] + 2 * LANE * i);
        }
        bit_matrix::PlanesToValues(groups[j]);
    }
}

void PlanesToThreeBytePixels(const uint8_t* const planes[24], size_t pairs, uint8_t* pixels) {
    for (size_t i = 0; i < pairs; ++i, pixels += 2 * PIXEL3_BLOCK) {
        Pair groups[3];
        ThreeGroupValues(planes, i, groups);
        for (size_t r = 0; r < bit_matrix::BLOCK_ROWS; ++r) {
            const Bytes32& a = groups[0].row[r];
            const Bytes32& b = groups[1].row[r];
            const Bytes32& c = groups[2].row[r];
            uint8_t* at = pixels + 3 * LANE * r;
            StoreLanePair(JoinChunk<0>(a, b, c), at, at + PIXEL3_BLOCK);
            StoreLanePair(JoinChunk<1>(a, b, c), at + LANE, at + LANE + PIXEL3_BLOCK);
            StoreLanePair(JoinChunk<2>(a, b, c), at + 2 * LANE, at + 2 * LANE + PIXEL3_BLOCK);
        }
    }
}

// ---- 17 to 23 planes: the 24-plane values as 4-byte little-endian words ----------

using Words4 = bit_matrix::Vectors<32>::Words;
typedef uint16_t Halves16 __attribute__((vector_size(32)));
typedef uint32_t Quads8 __attribute__((vector_size(32)));
constexpr size_t WORD_BLOCK = 4 * bit_matrix::BLOCK_PIXELS;  // bytes of one block's words

// The bytes, or 16-bit lanes, of the low (HIGH false) or high halves of each
// lane of a and b, interleaved.
template <bool HIGH>
Bytes32 ZipBytes(const Bytes32& a, const Bytes32& b) {
    if constexpr (HIGH) {
        return __builtin_shufflevector(a, b, 8, 40, 9, 41, 10, 42, 11, 43, 12, 44, 13, 45, 14, 46, 15, 47, 24,
                                       56, 25, 57, 26, 58, 27, 59, 28, 60, 29, 61, 30, 62, 31, 63);
    }
    return __builtin_shufflevector(a, b, 0, 32, 1, 33, 2, 34, 3, 35, 4, 36, 5, 37, 6, 38, 7, 39, 16, 48, 17, 49,
                                   18, 50, 19, 51, 20, 52, 21, 53, 22, 54, 23, 55);
}
template <bool HIGH>
Words4 ZipHalves(const Bytes32& a, const Bytes32& b) {
    const Halves16 x = Halves16(a);
    const Halves16 y = Halves16(b);
    if constexpr (HIGH) {
        return Words4(__builtin_shufflevector(x, y, 4, 20, 5, 21, 6, 22, 7, 23, 12, 28, 13, 29, 14, 30, 15, 31));
    }
    return Words4(__builtin_shufflevector(x, y, 0, 16, 1, 17, 2, 18, 3, 19, 8, 24, 9, 25, 10, 26, 11, 27));
}

// Row r of a pair (16 pixels of each block per lane) as words, block by block.
void StoreWordRow(const Bytes32& high, const Bytes32& middle, const Bytes32& low, uint8_t* first) {
    const Bytes32 zero = {};
    const Bytes32 lowHalves[2] = {ZipBytes<false>(low, middle), ZipBytes<true>(low, middle)};
    const Bytes32 highHalves[2] = {ZipBytes<false>(high, zero), ZipBytes<true>(high, zero)};
    for (size_t h = 0; h < 2; ++h) {
        const Words4 quads[2] = {ZipHalves<false>(lowHalves[h], highHalves[h]),
                                 ZipHalves<true>(lowHalves[h], highHalves[h])};
        const Words4 ofFirst = __builtin_shufflevector(quads[0], quads[1], 0, 1, 4, 5);
        const Words4 ofSecond = __builtin_shufflevector(quads[0], quads[1], 2, 3, 6, 7);
        std::memcpy(first + 32 * h, &ofFirst, sizeof ofFirst);
        std::memcpy(first + WORD_BLOCK + 32 * h, &ofSecond, sizeof ofSecond);
    }
}

// Bytes 0 of the lane's 4 words, then bytes 1, then bytes 2 (the last 4 bytes 0).
constexpr LaneShuffle WORD_BYTES =
    wide_pixels::ShuffleBy([](int, int i) { return i >= 12 ? -1 : 4 * (i % 4) + i / 4; });

// The inverse of StoreWordRow: the 4 × 4 words of each lane, their bytes
// gathered by word and the 4-byte pieces transposed.
void LoadWordRow(const uint8_t* first, Bytes32& high, Bytes32& middle, Bytes32& low) {
    Quads8 pieces[4];
    for (size_t h = 0; h < 2; ++h) {
        Words4 ofFirst, ofSecond;
        std::memcpy(&ofFirst, first + 32 * h, sizeof ofFirst);
        std::memcpy(&ofSecond, first + WORD_BLOCK + 32 * h, sizeof ofSecond);
        const Words4 quads[2] = {__builtin_shufflevector(ofFirst, ofSecond, 0, 1, 4, 5),
                                 __builtin_shufflevector(ofFirst, ofSecond, 2, 3, 6, 7)};
        for (size_t q = 0; q < 2; ++q) pieces[2 * h + q] = Quads8(Shuffle(Bytes32(quads[q]), WORD_BYTES));
    }
    const Words4 t0 = Words4(__builtin_shufflevector(pieces[0], pieces[1], 0, 8, 1, 9, 4, 12, 5, 13));
    const Words4 t1 = Words4(__builtin_shufflevector(pieces[0], pieces[1], 2, 10, 3, 11, 6, 14, 7, 15));
    const Words4 t2 = Words4(__builtin_shufflevector(pieces[2], pieces[3], 0, 8, 1, 9, 4, 12, 5, 13));
    const Words4 t3 = Words4(__builtin_shufflevector(pieces[2], pieces[3], 2, 10, 3, 11, 6, 14, 7, 15));
    low = Bytes32(__builtin_shufflevector(t0, t2, 0, 4, 2, 6));
    middle = Bytes32(__builtin_shufflevector(t0, t2, 1, 5, 3, 7));
    high = Bytes32(__builtin_shufflevector(t1, t3, 0, 4, 2, 6));
}

void WordPixelsToPlanes(const uint8_t* words, size_t pairs, uint8_t* const planes[24]) {
    for (size_t i = 0; i < pairs; ++i, words += 2 * WORD_BLOCK) {
        Pair groups[3];
        for (size_t r = 0; r < bit_matrix::BLOCK_ROWS; ++r) {
            LoadWordRow(words + 4 * LANE * r, groups[0].row[r], groups[1].row[r], groups[2].row[r]);
        }
        StoreThreeGroups(groups, i, planes);
    }
}

void PlanesToWordPixels(const uint8_t* const planes[24], size_t pairs, uint8_t* words) {
    for (size_t i = 0; i < pairs; ++i, words += 2 * WORD_BLOCK) {
        Pair groups[3];
        ThreeGroupValues(planes, i, groups);
        for (size_t r = 0; r < bit_matrix::BLOCK_ROWS; ++r) {
            StoreWordRow(groups[0].row[r], groups[1].row[r], groups[2].row[r], words + 4 * LANE * r);
        }
    }
}

}  // namespace

namespace avx2_kernels {

void PlaneBlocksToPixels(const uint8_t* const* planeRows, int32_t planes, size_t column, size_t blocks,
                         uint8_t* pixels) {
    if (planes == 24) {
        const uint8_t* rows[24];
        for (size_t k = 0; k < 24; ++k) rows[k] = planeRows[k] + column;
        PlanesToThreeBytePixels(rows, blocks / 2, pixels);
        if (blocks % 2 == 0) return;
        column += 16 * (blocks - 1);
        pixels += 3 * bit_matrix::BLOCK_PIXELS * (blocks - 1);
        blocks = 1;
    }
    plane_kernels::PlanesToPixelBlocks<32>(planeRows, planes, column, blocks, pixels);
}

void PixelBlocksToPlanes(const uint8_t* pixels, int32_t planes, size_t column, size_t blocks,
                         uint8_t* const* planeRows) {
    if (planes == 24) {
        uint8_t* rows[24];
        for (size_t k = 0; k < 24; ++k) rows[k] = planeRows[k] + column;
        ThreeBytePixelsToPlanes(pixels, blocks / 2, rows);
        if (blocks % 2 == 0) return;
        column += 16 * (blocks - 1);
        pixels += 3 * bit_matrix::BLOCK_PIXELS * (blocks - 1);
        blocks = 1;
    }
    plane_kernels::PixelBlocksToPlanes<32>(pixels, planes, column, blocks, planeRows);
}

void PackValueGroups(const uint8_t* values, size_t groups, int32_t bits, uint8_t* stream) {
    plane_kernels::PackValues<32>(values, groups, bits, stream);
}

void UnpackValueGroups(const uint8_t* stream, size_t groups, int32_t bits, uint8_t* values) {
    plane_kernels::UnpackValues<32>(stream, groups, bits, values);
}

// An odd last block goes through a pair of its own, the second block 0.
void PlaneBlocksToWords(const uint8_t* const* planeRows, size_t column, size_t blocks, uint8_t* words) {
    const uint8_t* rows[24];
    for (size_t k = 0; k < 24; ++k) rows[k] = planeRows[k] + column;
    PlanesToWordPixels(rows, blocks / 2, words);
    if (blocks % 2 == 0) return;
    uint8_t lastRows[24][2 * LANE] = {};
    for (size_t k = 0; k < 24; ++k) {
        std::memcpy(lastRows[k], rows[k] + LANE * (blocks - 1), LANE);
        rows[k] = lastRows[k];
    }
    uint8_t last[2 * WORD_BLOCK];
    PlanesToWordPixels(rows, 1, last);
    std::memcpy(words + WORD_BLOCK * (blocks - 1), last, WORD_BLOCK);
}

void WordsToPlaneBlocks(const uint8_t* words, size_t column, size_t blocks, uint8_t* const* planeRows) {
    uint8_t* rows[24];
    for (size_t k = 0; k < 24; ++k) rows[k] = planeRows[k] + column;
    WordPixelsToPlanes(words, blocks / 2, rows);
    if (blocks % 2 == 0) return;
    uint8_t last[2 * WORD_BLOCK] = {};
    std::memcpy(last, words + WORD_BLOCK * (blocks - 1), WORD_BLOCK);
    uint8_t lastRows[24][2 * LANE];
    uint8_t* lastPointers[24];
    for (size_t k = 0; k < 24; ++k) lastPointers[k] = lastRows[k];
    WordPixelsToPlanes(last, 1, lastPointers);
    for (size_t k = 0; k < 24; ++k) std::memcpy(rows[k] + LANE * (blocks - 1), lastRows[k], LANE);
}

void UnpackLittleWords(const uint8_t* stream, size_t pixels, int32_t planes, uint8_t* words) {
    wide_pixels::UnpackLittleWords(stream, pixels, planes, words);
}

void PackLittleWords(const uint8_t* words, size_t pixels, int32_t planes, uint8_t* stream) {
    wide_pixels::PackLittleWords(words, pixels, planes, stream);
}

void PackWidePixels(const uint8_t* wide, size_t pixels, int32_t planes, uint8_t* stream) {
    wide_pixels::PackWidePixels(wide, pixels, planes, stream);
}

void UnpackWidePixels(const uint8_t* stream, size_t pixels, int32_t planes, uint8_t* wide) {
    wide_pixels::UnpackWidePixels(stream, pixels, planes, wide);
}

}  // namespace avx2_kernels

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
