// Blocks of 8 plane rows against 8-bit pixel values, 16 plane-row bytes (128
// pixels) per 16-byte lane, in the compilers' portable vector types: SSE2,
// AVX2 or NEON where the target has them, plain integer code where it has
// not. Both plane conversions use them. Everything here has internal linkage,
// so a file compiled for a wider target keeps its own copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace bit_matrix {
namespace {

inline constexpr size_t BLOCK_COLUMNS = 16;   // bytes of one plane row per block
inline constexpr size_t BLOCK_PIXELS = 128;   // pixels of one block
inline constexpr size_t BLOCK_ROWS = 8;

// Vectors of 16 bytes (one block) or 32 bytes (two blocks side by side, one
// per 16-byte lane).
template <size_t BYTES>
struct Vectors;
template <>
struct Vectors<16> {
    typedef uint8_t Bytes __attribute__((vector_size(16)));
    typedef uint64_t Words __attribute__((vector_size(16)));
};
template <>
struct Vectors<32> {
    typedef uint8_t Bytes __attribute__((vector_size(32)));
    typedef uint64_t Words __attribute__((vector_size(32)));
};

using Bytes16 = Vectors<16>::Bytes;
using Words2 = Vectors<16>::Words;

// Eight rows of one vector each; vectors are only ever passed by reference.
template <size_t BYTES>
struct BlockOf {
    typename Vectors<BYTES>::Bytes row[BLOCK_ROWS];
};
using Block = BlockOf<16>;

// Through a local vector, so that the row is read with one load.
template <size_t BYTES>
inline void LoadRow(BlockOf<BYTES>& block, size_t r, const uint8_t* bytes) {
    typename Vectors<BYTES>::Bytes row;
    std::memcpy(&row, bytes, BYTES);
    block.row[r] = row;
}
template <size_t BYTES>
inline void StoreRow(const BlockOf<BYTES>& block, size_t r, uint8_t* bytes) {
    const typename Vectors<BYTES>::Bytes row = block.row[r];
    std::memcpy(bytes, &row, BYTES);
}

// Exchanges the bits of a selected by MASK << SHIFT with the bits of b selected by MASK.
template <int SHIFT, uint64_t MASK, size_t BYTES>
inline void SwapBits(typename Vectors<BYTES>::Bytes& a, typename Vectors<BYTES>::Bytes& b) {
    using Words = typename Vectors<BYTES>::Words;
    Words high = Words(a);
    Words low = Words(b);
    const Words t = ((high >> SHIFT) ^ low) & MASK;
    low ^= t;
    high ^= t << SHIFT;
    a = typename Vectors<BYTES>::Bytes(high);
    b = typename Vectors<BYTES>::Bytes(low);
}

// Transposes the 8 × 8 bit matrix of every byte column: afterwards bit k of
// row r is what bit r of row k was.
template <size_t BYTES>
inline void Transpose(BlockOf<BYTES>& b) {
    for (size_t k = 0; k < 4; ++k) SwapBits<4, 0x0F0F0F0F0F0F0F0Full, BYTES>(b.row[k], b.row[k + 4]);
    for (size_t k : {0, 1, 4, 5}) SwapBits<2, 0x3333333333333333ull, BYTES>(b.row[k], b.row[k + 2]);
    for (size_t k : {0, 2, 4, 6}) SwapBits<1, 0x5555555555555555ull, BYTES>(b.row[k], b.row[k + 1]);
}

// The bytes of the low (HIGH false) or high halves of a and b, interleaved,
// within each 16-byte lane.
template <bool HIGH>
inline void Zip(const Bytes16& a, const Bytes16& b, Bytes16& out) {
    if constexpr (HIGH) {
        out = __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    } else {
        out = __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    }
}
template <bool HIGH>
inline void Zip(const Vectors<32>::Bytes& a, const Vectors<32>::Bytes& b, Vectors<32>::Bytes& out) {
    if constexpr (HIGH) {
        out = __builtin_shufflevector(a, b, 8, 40, 9, 41, 10, 42, 11, 43, 12, 44, 13, 45, 14, 46, 15, 47,
                                      24, 56, 25, 57, 26, 58, 27, 59, 28, 60, 29, 61, 30, 62, 31, 63);
    } else {
        out = __builtin_shufflevector(a, b, 0, 32, 1, 33, 2, 34, 3, 35, 4, 36, 5, 37, 6, 38, 7, 39,
                                      16, 48, 17, 49, 18, 50, 19, 51, 20, 52, 21, 53, 22, 54, 23, 55);
    }
}

// A perfect shuffle of each lane's 128 bytes (rows i and i + 4 interleaved):
// three make the rows columns, seven give the block back.
template <size_t BYTES>
inline void ShuffleStage(BlockOf<BYTES>& b) {
    BlockOf<BYTES> s;
    for (size_t i = 0; i < 4; ++i) {
        Zip<false>(b.row[i], b.row[i + 4], s.row[2 * i]);
        Zip<true>(b.row[i], b.row[i + 4], s.row[2 * i + 1]);
    }
    b = s;
}

// Rows to columns: in each lane, byte 8j + r of the result (rows read one
// after the other) is byte j of row r.
template <size_t BYTES>
inline void Interleave(BlockOf<BYTES>& b) {
    for (int stage = 0; stage < 3; ++stage) ShuffleStage(b);
}
// The inverse of Interleave.
template <size_t BYTES>
inline void Deinterleave(BlockOf<BYTES>& b) {
    for (int stage = 0; stage < 4; ++stage) ShuffleStage(b);
}

// Plane rows (row k = 16 bytes of plane k per lane) to the 8-bit values of
// their 128 pixels per lane, in pixel order: plane k gives bit k.
template <size_t BYTES>
inline void PlanesToValues(BlockOf<BYTES>& b) {
    Transpose(b);
    // Pixel r of each byte column is bit 7 - r, so its value is now row 7 - r.
    BlockOf<BYTES> byPixel;
    for (size_t r = 0; r < BLOCK_ROWS; ++r) byPixel.row[r] = b.row[BLOCK_ROWS - 1 - r];
    Interleave(byPixel);
    b = byPixel;
}

// The inverse: 128 values per lane in pixel order to 8 plane rows.
template <size_t BYTES>
inline void ValuesToPlanes(BlockOf<BYTES>& b) {
    Deinterleave(b);
    BlockOf<BYTES> byBit;
    for (size_t r = 0; r < BLOCK_ROWS; ++r) byBit.row[BLOCK_ROWS - 1 - r] = b.row[r];
    Transpose(byBit);
    b = byBit;
}

}  // namespace
}  // namespace bit_matrix
