#include "ilbm/write/row_writer.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "frame/result_codes.h"
#include "ilbm/write/write_io.h"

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
