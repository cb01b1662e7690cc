#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "frame/protocol/new_array.h"
#include "frame/protocol/result_codes.h"
#include "ilbm/common/bit_matrix.h"
#include "ilbm/common/vector_path.h"
#include "ilbm/write/write_messages.h"
#include "ilbm/write/write_state.h"

namespace {

using bit_matrix::BLOCK_COLUMNS;

constexpr int32_t MAX_BITS = 255;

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

// Whole blocks by the kernels; the rest (a block cut off by the plane rows'
// end or by the source's) through copies: a source that ends inside a block
// is read as if it went on with 0 bits, and of the last block's plane bytes
// only those within the rows are written.
void ConvertByBlocks(VectorPath path, const uint8_t* source, size_t length, int32_t bits, size_t rowBytes,
                     uint8_t* const* planeRows) {
    const size_t blockBytes = BLOCK_COLUMNS * size_t(bits);
    const size_t whole = std::min(rowBytes / BLOCK_COLUMNS, length / blockBytes);
    PixelBlocksToPlanes(path, source, bits, 0, whole, planeRows);
    size_t column = whole * BLOCK_COLUMNS;
    size_t consumed = whole * blockBytes;
    for (; column < rowBytes && consumed < length; column += BLOCK_COLUMNS) {
        uint8_t block[BLOCK_COLUMNS * MAX_BITS];
        const size_t taken = std::min(blockBytes, length - consumed);
        std::memcpy(block, source + consumed, taken);
        std::memset(block + taken, 0, blockBytes - taken);
        uint8_t rows[MAX_BITS][BLOCK_COLUMNS];
        uint8_t* pointers[MAX_BITS];
        for (int32_t k = 0; k < bits; ++k) pointers[k] = rows[k];
        PixelBlocksToPlanes(path, block, bits, 0, 1, pointers);
        const size_t available = std::min(BLOCK_COLUMNS, rowBytes - column);
        for (int32_t k = 0; k < bits; ++k) std::memcpy(planeRows[k] + column, rows[k], available);
        consumed += blockBytes;
    }
}

}  // namespace

void PixelsToPlanes(const FormatInfo* info, const uint8_t* source, int32_t length,
                    uint8_t* const* planeRows) {
    PixelsToPlanesOn(FastestVectorPath(), info, source, length, planeRows);
}

void PixelsToPlanesOn(VectorPath path, const FormatInfo* info, const uint8_t* source, int32_t length,
                      uint8_t* const* planeRows) {
    const int32_t bits = info->bitsPerPixel;
    const size_t rowBytes = size_t(std::max(info->planeRowBytes, 0));
    if (length <= 0 || bits <= 0 || rowBytes == 0) return;
    if (bits == 1) {
        // One bit per pixel is already the plane row.
        std::memcpy(planeRows[0], source, std::min(size_t(length), rowBytes));
    } else if (KernelTakesPlanes(bits)) {
        ConvertByBlocks(path, source, size_t(length), bits, rowBytes, planeRows);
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
