#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "frame/new_array.h"
#include "frame/result_codes.h"
#include "ilbm/common/bit_matrix.h"
#include "ilbm/common/byte_lanes.h"
#include "ilbm/common/packed_words.h"
#include "ilbm/common/plane_blocks_avx2.h"
#include "ilbm/write/write_messages.h"
#include "ilbm/write/write_state.h"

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

// Each plane row is compressed by itself, as readers that decompress plane row by
// plane row expect; the whole file row still goes out in one write.
int32_t WriteRow(int32_t handle, FormatInfo* info, const uint8_t* hostRow, uint8_t* encodedRow) {
    const size_t planes = size_t(info->bitsPerPixel);
    const size_t planeRowBytes = size_t(info->planeRowBytes);
    if (info->encodedRowBytes > 0) std::memset(encodedRow, 0, size_t(info->encodedRowBytes));
    auto planeRows = NewArray<uint8_t*>(planes);
    auto output = NewArray<uint8_t>(planes * ByteRun1Bound(planeRowBytes));
    if (!planeRows || !output) return RESULT_NO_WORK_MEMORY;
    for (size_t plane = 0; plane < planes; ++plane) {
        planeRows[plane] = encodedRow + plane * planeRowBytes;
    }
    PixelsToPlanes(info, hostRow, info->stride, planeRows.get());
    size_t written = 0;
    for (size_t plane = 0; plane < planes; ++plane) {
        written += EncodeByteRun1(planeRows[plane], planeRowBytes, output.get() + written);
    }
    if (!WriteBytes(handle, output.get(), uint32_t(written))) return RESULT_PAGE_NOT_WRITTEN;
    static_cast<IlbmWriteState*>(info->handlerState)->bodyBytesWritten += int64_t(written);
    return RESULT_OK;
}

namespace {

constexpr size_t MAX_GROUP = 128;
constexpr uint64_t LOW_SEVEN = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t ONES = 0x0101010101010101ull;

uint64_t Load64(const uint8_t* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The high bit of each zero byte of x, and of no other byte.
uint64_t ZeroBytes(uint64_t x) { return ~(((x & LOW_SEVEN) + LOW_SEVEN) | x | LOW_SEVEN); }

// Index, in memory order, of the first byte marked by a non-zero ZeroBytes mask
// or of the first non-zero byte of a difference.
size_t FirstMarkedByte(uint64_t marks) {
    if constexpr (std::endian::native == std::endian::little) return size_t(std::countr_zero(marks)) / 8;
    return size_t(std::countl_zero(marks)) / 8;
}

// How many bytes from p on equal b[p], looking no further than end (exclusive).
size_t SameBytes(const uint8_t* b, size_t p, size_t end) {
    const uint64_t pattern = b[p] * ONES;
    size_t i = p;
    for (; i + 8 <= end; i += 8) {
        const uint64_t differs = Load64(b + i) ^ pattern;
        if (differs != 0) return i + FirstMarkedByte(differs) - p;
    }
    while (i < end && b[i] == b[p]) ++i;
    return i - p;
}

// The first r from `from` to `last` with b[r] equal to b[r + 1] (last + 1 is
// within the row), or last + 1 when there is none.
size_t FirstEqualPair(const uint8_t* b, size_t from, size_t last) {
    size_t r = from;
    for (; r + 8 <= last + 1; r += 8) {
        const uint64_t pairs = ZeroBytes(Load64(b + r) ^ Load64(b + r + 1));
        if (pairs != 0) return r + FirstMarkedByte(pairs);
    }
    while (r <= last && b[r] != b[r + 1]) ++r;
    return r;
}

struct Encoder {
    const uint8_t* b;
    size_t n;
    uint8_t* out;
    size_t written = 0;
    size_t p = 0;
    bool lastPending = false;  // the row's last byte waits for a group of its own

    void Emit(uint8_t header, const uint8_t* bytes, size_t count) {
        out[written++] = header;
        // Short groups are copied 16 bytes at a time where both the row and
        // the output (ByteRun1Bound(n) bytes) have room for the whole chunks.
        if (count <= 32 && (bytes - b) + 32 <= ptrdiff_t(n) && written + 32 <= ByteRun1Bound(n)) {
            std::memcpy(out + written, bytes, 16);
            std::memcpy(out + written + 16, bytes + 16, 16);
        } else {
            std::memcpy(out + written, bytes, count);
        }
        written += count;
    }

    // b[p] equals b[p + 1]: a run of up to 128 equal bytes, counted up to index n - 2.
    void WriteRun() {
        size_t length = SameBytes(b, p, std::min(n - 1, p + MAX_GROUP));
        if (p + length == n - 1) {
            if (b[n - 1] == b[n - 2] && length < MAX_GROUP) {
                ++length;
            } else {
                lastPending = true;
            }
        }
        out[written++] = uint8_t(257 - length);
        out[written++] = b[p];
        p += length;
    }

    // b[p] differs from b[p + 1]: literal bytes up to the next pair of equal bytes.
    void WriteLiteral() {
        const size_t last = std::min(n - 2, p + MAX_GROUP - 1);
        const size_t r = FirstEqualPair(b, p + 1, last);
        const size_t end = r <= last ? r + 1 : std::min(n - 1, p + MAX_GROUP);
        size_t length;
        if (end == n - 1) {
            // A group that would leave only the last byte takes it along, when there is room.
            length = end - p < MAX_GROUP ? n - p : MAX_GROUP;
            lastPending = end - p == MAX_GROUP;
        } else {
            length = end - 1 - p;
        }
        Emit(uint8_t(length - 1), b + p, length);
        p += length;
    }

    void Run() {
        while (p + 1 < n && !lastPending) {
            if (b[p] == b[p + 1]) {
                WriteRun();
            } else {
                WriteLiteral();
            }
        }
        if (p + 1 == n) Emit(0, b + p, 1);  // the pending last byte, or a row of one byte
    }
};

}  // namespace

size_t EncodeByteRun1(const uint8_t* row, size_t n, uint8_t* output) {
    Encoder encoder{row, n, output};
    encoder.Run();
    return encoder.written;
}

int32_t PackByteRun1Row(int32_t handle, const uint8_t* row, int32_t length) {
    const size_t n = length > 0 ? size_t(length) : 0;
    auto output = NewArray<uint8_t>(ByteRun1Bound(n));
    if (!output) return RESULT_NO_WORK_MEMORY;
    const size_t written = EncodeByteRun1(row, n, output.get());
    if (!WriteBytes(handle, output.get(), uint32_t(written))) return RESULT_PAGE_NOT_WRITTEN;
    return RESULT_OK;
}
