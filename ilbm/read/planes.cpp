#include <algorithm>
#include <cstring>

#include "ilbm/common/bit_matrix.h"
#include "ilbm/common/byte_lanes.h"
#include "ilbm/common/packed_words.h"
#include "ilbm/common/plane_blocks_avx2.h"
#include "ilbm/read/read_state.h"

namespace {

using bit_matrix::BLOCK_COLUMNS;
using bit_matrix::BLOCK_PIXELS;
using bit_matrix::BLOCK_ROWS;
using bit_matrix::Block;

constexpr int32_t MAX_PLANES = 255;

// Bit position of a stream: most significant bit first within each byte.
bool StreamBit(const uint8_t* bytes, int64_t position) {
    return ((bytes[position / 8] >> (7 - position % 8)) & 1u) != 0;
}

void SetStreamBit(uint8_t* bytes, int64_t position) {
    bytes[position / 8] |= uint8_t(0x80u >> (position % 8));
}

// Depths of 1 to 8 planes and whole multiples of 8 fill whole output bytes
// with every 8 pixels, which the block conversion needs.
bool HasBytePath(int32_t planes) { return planes <= 8 || planes % 8 == 0; }

// The other depths: each position's bits, the highest plane first, appended
// one by one to the cleared output until the output or the plane rows end.
void ConvertBitByBit(uint8_t* const* planeRows, int32_t planes, int64_t positions, uint8_t* output,
                     int64_t length) {
    const int64_t outputBits = length * 8;
    int64_t bit = 0;
    for (int64_t x = 0; x < positions; ++x) {
        for (int32_t k = planes - 1; k >= 0; --k) {
            if (bit == outputBits) return;
            if (StreamBit(planeRows[k], x)) SetStreamBit(output, bit);
            ++bit;
        }
    }
}

// A block that runs past the end of the plane rows reads 0 there.
void LoadPartialColumns(uint8_t* const* planeRows, int32_t planes, int32_t first, size_t available,
                        size_t column, Block& block) {
    for (size_t r = 0; r < BLOCK_ROWS; ++r) {
        uint8_t bytes[BLOCK_COLUMNS] = {};
        const int32_t k = first + int32_t(r);
        if (k < planes) std::memcpy(bytes, planeRows[k] + column, available);
        bit_matrix::LoadRow(block, r, bytes);
    }
}

// The 8-bit values of planes first to first + 7 (planes from `planes` on count
// as 0) for the 128 pixels of the block at column, in pixel order.
void GroupValues(uint8_t* const* planeRows, int32_t planes, int32_t first, size_t rowBytes,
                 size_t column, uint8_t* values) {
    Block block;
    const size_t available = std::min(BLOCK_COLUMNS, rowBytes - column);
    if (available == BLOCK_COLUMNS) {
        for (size_t r = 0; r < BLOCK_ROWS; ++r) {
            const int32_t k = first + int32_t(r);
            if (k < planes) bit_matrix::LoadRow(block, r, planeRows[k] + column);
            else block.row[r] = bit_matrix::Bytes16{};
        }
    } else {
        LoadPartialColumns(planeRows, planes, first, available, column, block);
    }
    bit_matrix::PlanesToValues(block);
    for (size_t r = 0; r < BLOCK_ROWS; ++r) bit_matrix::StoreRow(block, r, values + r * BLOCK_COLUMNS);
}

// The block's 128 values packed into 16 × BITS bytes; the words overlap, and
// only the last stays within its own bytes.
template <int BITS>
void PackBlock(const uint8_t* values, uint8_t* output) {
    for (size_t i = 0; i < BLOCK_PIXELS; i += 8) {
        const uint64_t stream = packed_words::Pack<BITS>(packed_words::LoadLittle(values + i));
        const size_t at = i / 8 * BITS;
        packed_words::StoreStream<BITS>(stream, output + at, at + 8 <= BLOCK_COLUMNS * BITS);
    }
}

// 2 and 4 bits per value by vector pair joins: 4 bits one step, 2 bits two.
template <int BITS>
void PackBlockByPairs(const uint8_t* values, uint8_t* output) {
    using packed_words::Bytes16;
    for (size_t i = 0; i < BLOCK_PIXELS; i += 16 * 8 / BITS) {
        Bytes16 v[4];
        for (size_t k = 0; k < 8 / BITS; ++k) std::memcpy(&v[k], values + i + 16 * k, 16);
        Bytes16 joined;
        if constexpr (BITS == 4) {
            packed_words::JoinPairs<4>(v[0], v[1], joined);
        } else {
            Bytes16 nibbles[2];
            packed_words::JoinPairs<2>(v[0], v[1], nibbles[0]);
            packed_words::JoinPairs<2>(v[2], v[3], nibbles[1]);
            packed_words::JoinPairs<4>(nibbles[0], nibbles[1], joined);
        }
        std::memcpy(output + i * BITS / 8, &joined, 16);
    }
}

// Groups of 8 planes: one on pages of up to 8 planes (the missing planes 0).
size_t GroupCount(int32_t planes) { return planes <= 8 ? 1 : size_t(planes) / 8; }

// values[i] of a block: the group of the i-th highest planes.
using GroupValuesOf = uint8_t[MAX_PLANES / 8][BLOCK_PIXELS];

void BlockValues(uint8_t* const* planeRows, int32_t planes, size_t rowBytes, size_t column,
                 GroupValuesOf& values) {
    const size_t groups = GroupCount(planes);
    for (size_t g = 0; g < groups; ++g) {
        GroupValues(planeRows, planes, int32_t(8 * g), rowBytes, column, values[groups - 1 - g]);
    }
}

// Pixels of `groups` bytes from the groups' values (values[0] the highest
// planes): vector joins for 2, 3 and 4 bytes, byte by byte beyond.
void JoinGroups(const GroupValuesOf& values, size_t groups, uint8_t* output) {
    for (size_t x = 0; x < BLOCK_PIXELS; x += byte_lanes::CHUNK_PIXELS) {
        const uint8_t* lanes[4] = {};
        for (size_t g = 0; g < groups && g < 4; ++g) lanes[g] = values[g] + x;
        uint8_t* out = output + x * groups;
        if (groups == 2) byte_lanes::Join2(lanes[0], lanes[1], out);
        else if (groups == 3) byte_lanes::Join3(lanes, out);
        else if (groups == 4) byte_lanes::Join4(lanes, out);
        else {
            for (size_t p = 0; p < byte_lanes::CHUNK_PIXELS; ++p) {
                for (size_t g = 0; g < groups; ++g) out[p * groups + g] = values[g][x + p];
            }
        }
    }
}

// A block's 16 × planes output bytes from its groups' values.
void EmitBlock(const GroupValuesOf& values, int32_t planes, uint8_t* output) {
    switch (planes) {
        case 2: return packed_words::VECTOR_PAIRS ? PackBlockByPairs<2>(values[0], output)
                                                  : PackBlock<2>(values[0], output);
        case 3: return PackBlock<3>(values[0], output);
        case 4: return packed_words::VECTOR_PAIRS ? PackBlockByPairs<4>(values[0], output)
                                                  : PackBlock<4>(values[0], output);
        case 5: return PackBlock<5>(values[0], output);
        case 6: return PackBlock<6>(values[0], output);
        case 7: return PackBlock<7>(values[0], output);
        case 8: std::memcpy(output, values[0], BLOCK_PIXELS); return;
        default: JoinGroups(values, GroupCount(planes), output);
    }
}

void ConvertBlock(uint8_t* const* planeRows, int32_t planes, size_t rowBytes, size_t column,
                  uint8_t* output) {
    // Eight planes' values are the output itself.
    if (planes == 8) return GroupValues(planeRows, planes, 0, rowBytes, column, output);
    GroupValuesOf values;
    BlockValues(planeRows, planes, rowBytes, column, values);
    EmitBlock(values, planes, output);
}

#if defined(ILBM_AVX2_BLOCKS)
// The two whole blocks at column and column + 16, with 32-byte vectors.
void ConvertBlockPair(uint8_t* const* planeRows, int32_t planes, size_t column, uint8_t* output) {
    const size_t groups = GroupCount(planes);
    const size_t blockBytes = BLOCK_COLUMNS * size_t(planes);
    GroupValuesOf first, second;
    for (size_t g = 0; g < groups; ++g) {
        const uint8_t* rows[BLOCK_ROWS];
        for (size_t r = 0; r < BLOCK_ROWS; ++r) {
            const size_t k = 8 * g + r;
            rows[r] = k < size_t(planes) ? planeRows[k] + column : nullptr;
        }
        if (planes == 8) {
            PlanesToValuesPair(rows, output, output + blockBytes);
            return;
        }
        PlanesToValuesPair(rows, first[groups - 1 - g], second[groups - 1 - g]);
    }
    EmitBlock(first, planes, output);
    EmitBlock(second, planes, output + blockBytes);
}
#endif

// Block by block; every 8 pixels give `planes` whole bytes, so a block's output
// begins on a byte and a cut-off only shortens the last block's copy.
void ConvertByBlocks(uint8_t* const* planeRows, int32_t planes, size_t rowBytes, uint8_t* output,
                     size_t length) {
    const size_t blockBytes = BLOCK_COLUMNS * size_t(planes);
#if defined(ILBM_AVX2_BLOCKS)
    const bool pairs = Avx2BlocksAvailable();
#endif
    size_t done = 0;
    size_t column = 0;
#if defined(ILBM_AVX2_BLOCKS)
    if (pairs && (planes == 8 || planes == 24)) {
        // Whole pairs of blocks straight to the pixels.
        const size_t count = std::min(rowBytes, length / size_t(planes)) / (2 * BLOCK_COLUMNS);
        if (planes == 8) EightPlanesToValues(planeRows, count, output);
        else PlanesToThreeBytePixels(planeRows, count, output);
        column = count * 2 * BLOCK_COLUMNS;
        done = column * size_t(planes);
    }
#endif
    for (; column < rowBytes && done < length; column += BLOCK_COLUMNS) {
#if defined(ILBM_AVX2_BLOCKS)
        if (pairs && column + 2 * BLOCK_COLUMNS <= rowBytes && length - done >= 2 * blockBytes) {
            ConvertBlockPair(planeRows, planes, column, output + done);
            done += 2 * blockBytes;
            column += BLOCK_COLUMNS;
            continue;
        }
#endif
        if (length - done >= blockBytes) {
            ConvertBlock(planeRows, planes, rowBytes, column, output + done);
            done += blockBytes;
        } else {
            uint8_t last[BLOCK_COLUMNS * MAX_PLANES];
            ConvertBlock(planeRows, planes, rowBytes, column, last);
            std::memcpy(output + done, last, length - done);
            done = length;
        }
    }
    // Beyond the plane rows: bytes the conversion does not reach stay 0. The
    // zero columns of a last, partial block already gave 0 too.
    const size_t reached = std::min(length, rowBytes * size_t(planes));
    if (reached < length) std::memset(output + reached, 0, length - reached);
}

}  // namespace

void PlanesToPixels(const FormatInfo* info, uint8_t* output, int32_t length,
                    uint8_t* const* planeRows) {
    if (length <= 0) return;
    const auto& state = *static_cast<const IlbmReadState*>(info->handlerState);
    const int32_t planes = BmhdPlanes(state);
    const size_t rowBytes = size_t(std::max(info->planeRowBytes, 0));
    const size_t n = size_t(length);
    if (planes == 1) {
        // One plane is already the packed row.
        const size_t copied = std::min(n, rowBytes);
        if (copied > 0) std::memcpy(output, planeRows[0], copied);
        std::memset(output + copied, 0, n - copied);
    } else if (planes > 1 && HasBytePath(planes)) {
        ConvertByBlocks(planeRows, planes, rowBytes, output, n);
    } else {
        std::memset(output, 0, n);
        if (planes > 0) ConvertBitByBit(planeRows, planes, int64_t(rowBytes) * 8, output, length);
    }
}

uint8_t ExtractPixelBits(const uint8_t* row, int32_t index, int32_t bits) {
    int64_t position = int64_t(index) * bits;
    uint32_t value = 0;
    for (int32_t k = bits - 1; k >= 0; --k, ++position) {
        if (StreamBit(row, position)) value |= 1u << k;
    }
    return uint8_t(value);
}
