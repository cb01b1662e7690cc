#include "ilbm/write/row_writer.h"

#include <algorithm>
#include <cstring>

#include "ilbm/common/bit_matrix.h"
#include "ilbm/common/byte_lanes.h"
#include "ilbm/common/packed_words.h"
#include "ilbm/common/plane_blocks_avx2.h"

namespace {

using bit_matrix::BLOCK_COLUMNS;
using bit_matrix::BLOCK_PIXELS;
using bit_matrix::BLOCK_ROWS;
using bit_matrix::Block;

constexpr int32_t MAX_BITS = 255;

// Depths of 1 to 8 bits and whole multiples of 8 take whole source bytes for
// every 8 pixels, which the block conversion needs.
bool HasBytePath(int32_t bits) { return bits <= 8 || (bits % 8 == 0 && bits <= MAX_BITS); }

// The other depths: the source as one bit stream, each pixel's first bit to
// the highest plane, until the stream or the plane rows are used up.
void ConvertBitByBit(const uint8_t* source, int64_t length, int32_t bits, int64_t positions,
                     uint8_t* const* planeRows) {
    const int64_t sourceBits = length * 8;
    int64_t bit = 0;
    for (int64_t x = 0; x < positions && bit < sourceBits; ++x) {
        const uint8_t mask = uint8_t(0x80u >> (x % 8));
        for (int32_t plane = bits - 1; plane >= 0 && bit < sourceBits; --plane, ++bit) {
            if ((source[bit / 8] >> (7 - bit % 8)) & 1u) planeRows[plane][x / 8] |= mask;
        }
    }
}

// Row r of the block to count bytes of a plane row: 16 at once when it has them.
// Every plane byte comes from one block row, so writing equals ORing into the
// cleared rows.
void StorePlaneRow(const Block& block, size_t r, size_t count, uint8_t* plane) {
    if (count == BLOCK_COLUMNS) return bit_matrix::StoreRow(block, r, plane);
    uint8_t bytes[BLOCK_COLUMNS];
    bit_matrix::StoreRow(block, r, bytes);
    std::memcpy(plane, bytes, count);
}

// The 8-bit values of 128 pixels to planes first to first + 7 (those below
// `bits`) at column, within the plane rows.
void WriteGroupToPlanes(const uint8_t* values, int32_t bits, int32_t first, size_t rowBytes,
                        size_t column, uint8_t* const* planeRows) {
    Block block;
    for (size_t r = 0; r < BLOCK_ROWS; ++r) bit_matrix::LoadRow(block, r, values + r * BLOCK_COLUMNS);
    bit_matrix::ValuesToPlanes(block);
    const size_t available = std::min(BLOCK_COLUMNS, rowBytes - column);
    for (size_t r = 0; r < BLOCK_ROWS && first + int32_t(r) < bits; ++r) {
        StorePlaneRow(block, r, available, planeRows[first + int32_t(r)] + column);
    }
}

// 16 × BITS source bytes to the block's 128 values; every read but the last
// takes a whole word.
template <int BITS>
void UnpackBlock(const uint8_t* source, uint8_t* values) {
    for (size_t i = 0; i < BLOCK_PIXELS; i += 8) {
        const size_t at = i / 8 * BITS;
        const uint64_t stream = packed_words::LoadStream<BITS>(source + at, at + 8 <= BLOCK_COLUMNS * BITS);
        packed_words::StoreLittle(packed_words::Unpack<BITS>(stream), values + i);
    }
}

// 2 and 4 bits per value by vector pair splits: 4 bits one step, 2 bits two.
template <int BITS>
void UnpackBlockByPairs(const uint8_t* source, uint8_t* values) {
    using packed_words::Bytes16;
    for (size_t i = 0; i < BLOCK_PIXELS; i += 16 * 8 / BITS) {
        Bytes16 in;
        std::memcpy(&in, source + i * BITS / 8, 16);
        Bytes16 v[4];
        if constexpr (BITS == 4) {
            packed_words::SplitPairs<4>(in, v[0], v[1]);
        } else {
            Bytes16 nibbles[2];
            packed_words::SplitPairs<4>(in, nibbles[0], nibbles[1]);
            packed_words::SplitPairs<2>(nibbles[0], v[0], v[1]);
            packed_words::SplitPairs<2>(nibbles[1], v[2], v[3]);
        }
        for (size_t k = 0; k < 8 / BITS; ++k) std::memcpy(values + i + 16 * k, &v[k], 16);
    }
}

// Groups of 8 planes: one for depths up to 8 (the missing planes get nothing).
size_t GroupCount(int32_t bits) { return bits <= 8 ? 1 : size_t(bits) / 8; }

// values[i] of a block: the group of the i-th highest planes.
using GroupValuesOf = uint8_t[MAX_BITS / 8][BLOCK_PIXELS];

// Each pixel's `groups` bytes to one lane per byte position (values[0] the
// first bytes): vector splits for 2, 3 and 4 bytes, byte by byte beyond.
void SplitGroups(const uint8_t* source, size_t groups, GroupValuesOf& values) {
    for (size_t x = 0; x < BLOCK_PIXELS; x += byte_lanes::CHUNK_PIXELS) {
        uint8_t* lanes[4] = {};
        for (size_t g = 0; g < groups && g < 4; ++g) lanes[g] = values[g] + x;
        const uint8_t* in = source + x * groups;
        if (groups == 2) byte_lanes::Split2(in, lanes[0], lanes[1]);
        else if (groups == 3) byte_lanes::Split3(in, lanes);
        else if (groups == 4) byte_lanes::Split4(in, lanes);
        else {
            for (size_t p = 0; p < byte_lanes::CHUNK_PIXELS; ++p) {
                for (size_t g = 0; g < groups; ++g) values[g][x + p] = in[p * groups + g];
            }
        }
    }
}

// A block's 16 × bits source bytes to its groups' values.
void BlockValues(const uint8_t* source, int32_t bits, GroupValuesOf& values) {
    switch (bits) {
        case 2: return packed_words::VECTOR_PAIRS ? UnpackBlockByPairs<2>(source, values[0])
                                                  : UnpackBlock<2>(source, values[0]);
        case 3: return UnpackBlock<3>(source, values[0]);
        case 4: return packed_words::VECTOR_PAIRS ? UnpackBlockByPairs<4>(source, values[0])
                                                  : UnpackBlock<4>(source, values[0]);
        case 5: return UnpackBlock<5>(source, values[0]);
        case 6: return UnpackBlock<6>(source, values[0]);
        case 7: return UnpackBlock<7>(source, values[0]);
        case 8: std::memcpy(values[0], source, BLOCK_PIXELS); return;
        default: SplitGroups(source, GroupCount(bits), values);
    }
}

void ConvertBlock(const uint8_t* source, int32_t bits, size_t rowBytes, size_t column,
                  uint8_t* const* planeRows) {
    // Eight bits per pixel are the values themselves.
    if (bits == 8) return WriteGroupToPlanes(source, bits, 0, rowBytes, column, planeRows);
    const size_t groups = GroupCount(bits);
    GroupValuesOf values;
    BlockValues(source, bits, values);
    for (size_t g = 0; g < groups; ++g) {
        WriteGroupToPlanes(values[groups - 1 - g], bits, int32_t(8 * g), rowBytes, column, planeRows);
    }
}

#if defined(ILBM_AVX2_BLOCKS)
// The two whole blocks at column and column + 16, with 32-byte vectors.
void ConvertBlockPair(const uint8_t* source, int32_t bits, size_t column, uint8_t* const* planeRows) {
    const size_t groups = GroupCount(bits);
    const size_t blockBytes = BLOCK_COLUMNS * size_t(bits);
    GroupValuesOf first, second;
    BlockValues(source, bits, first);
    BlockValues(source + blockBytes, bits, second);
    for (size_t g = 0; g < groups; ++g) {
        uint8_t* rows[BLOCK_ROWS];
        for (size_t r = 0; r < BLOCK_ROWS; ++r) {
            const size_t k = 8 * g + r;
            rows[r] = k < size_t(bits) ? planeRows[k] + column : nullptr;
        }
        ValuesPairToPlanes(first[groups - 1 - g], second[groups - 1 - g], rows);
    }
}
#endif

// Block by block; a source that ends inside a block is read as if it went on
// with 0 bits, which leave the cleared planes as they are.
void ConvertByBlocks(const uint8_t* source, size_t length, int32_t bits, size_t rowBytes,
                     uint8_t* const* planeRows) {
    const size_t blockBytes = BLOCK_COLUMNS * size_t(bits);
    size_t consumed = 0;
    size_t column = 0;
#if defined(ILBM_AVX2_BLOCKS)
    const bool pairs = Avx2BlocksAvailable();
    if (pairs && (bits == 8 || bits == 24)) {
        // Whole pairs of blocks straight from the pixels.
        const size_t count = std::min(rowBytes, length / size_t(bits)) / (2 * BLOCK_COLUMNS);
        if (bits == 8) EightValuesToPlanes(source, count, planeRows);
        else ThreeBytePixelsToPlanes(source, count, planeRows);
        column = count * 2 * BLOCK_COLUMNS;
        consumed = column * size_t(bits);
    }
#endif
    for (; column < rowBytes && consumed < length; column += BLOCK_COLUMNS) {
#if defined(ILBM_AVX2_BLOCKS)
        if (pairs && column + 2 * BLOCK_COLUMNS <= rowBytes && length - consumed >= 2 * blockBytes) {
            ConvertBlockPair(source + consumed, bits, column, planeRows);
            consumed += 2 * blockBytes;
            column += BLOCK_COLUMNS;
            continue;
        }
#endif
        if (length - consumed >= blockBytes) {
            ConvertBlock(source + consumed, bits, rowBytes, column, planeRows);
        } else {
            uint8_t last[BLOCK_COLUMNS * MAX_BITS] = {};
            std::memcpy(last, source + consumed, length - consumed);
            ConvertBlock(last, bits, rowBytes, column, planeRows);
        }
        consumed += blockBytes;
    }
}

}  // namespace

void PixelsToPlanes(const FormatInfo* info, const uint8_t* source, int32_t length,
                    uint8_t* const* planeRows) {
    const int32_t bits = info->bitsPerPixel;
    const size_t rowBytes = size_t(std::max(info->planeRowBytes, 0));
    if (length <= 0 || bits <= 0 || rowBytes == 0) return;
    if (bits == 1) {
        // One bit per pixel is already the plane row.
        std::memcpy(planeRows[0], source, std::min(size_t(length), rowBytes));
    } else if (HasBytePath(bits)) {
        ConvertByBlocks(source, size_t(length), bits, rowBytes, planeRows);
    } else {
        ConvertBitByBit(source, length, bits, int64_t(rowBytes) * 8, planeRows);
    }
}
