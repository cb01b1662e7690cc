#include <algorithm>
#include <cstring>

#include "ilbm/common/bit_matrix.h"
#include "ilbm/common/vector_path.h"
#include "ilbm/read/read_state.h"

namespace {

using bit_matrix::BLOCK_COLUMNS;

constexpr int32_t MAX_PLANES = 255;

// Bit position of a stream: most significant bit first within each byte.
bool StreamBit(const uint8_t* bytes, int64_t position) {
    return ((bytes[position / 8] >> (7 - position % 8)) & 1u) != 0;
}

void SetStreamBit(uint8_t* bytes, int64_t position) {
    bytes[position / 8] |= uint8_t(0x80u >> (position % 8));
}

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

// Whole blocks by the kernels; the rest (a block cut off by the plane rows'
// end or by the length) through copies: plane bytes beyond the rows read 0,
// and of the last block's pixels only what the length holds is copied.
void ConvertByBlocks(VectorPath path, uint8_t* const* planeRows, int32_t planes, size_t rowBytes,
                     uint8_t* output, size_t length) {
    const size_t blockBytes = BLOCK_COLUMNS * size_t(planes);
    const size_t whole = std::min(rowBytes / BLOCK_COLUMNS, length / blockBytes);
    PlaneBlocksToPixels(path, planeRows, planes, 0, whole, output);
    size_t column = whole * BLOCK_COLUMNS;
    size_t done = whole * blockBytes;
    for (; column < rowBytes && done < length; column += BLOCK_COLUMNS) {
        const size_t available = std::min(BLOCK_COLUMNS, rowBytes - column);
        uint8_t rows[MAX_PLANES][BLOCK_COLUMNS];
        const uint8_t* pointers[MAX_PLANES];
        for (int32_t k = 0; k < planes; ++k) {
            std::memset(rows[k], 0, BLOCK_COLUMNS);
            std::memcpy(rows[k], planeRows[k] + column, available);
            pointers[k] = rows[k];
        }
        uint8_t last[BLOCK_COLUMNS * MAX_PLANES];
        PlaneBlocksToPixels(path, pointers, planes, 0, 1, last);
        const size_t copied = std::min(blockBytes, length - done);
        std::memcpy(output + done, last, copied);
        done += copied;
    }
    // Beyond the plane rows: bytes the conversion does not reach stay 0. The
    // zero columns of a last, partial block already gave 0 too.
    const size_t reached = std::min(length, rowBytes * size_t(planes));
    if (reached < length) std::memset(output + reached, 0, length - reached);
}

}  // namespace

void PlanesToPixels(const FormatInfo* info, uint8_t* output, int32_t length,
                    uint8_t* const* planeRows) {
    PlanesToPixelsOn(FastestVectorPath(), info, output, length, planeRows);
}

void PlanesToPixelsOn(VectorPath path, const FormatInfo* info, uint8_t* output, int32_t length,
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
    } else if (KernelTakesPlanes(planes)) {
        ConvertByBlocks(path, planeRows, planes, rowBytes, output, n);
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
