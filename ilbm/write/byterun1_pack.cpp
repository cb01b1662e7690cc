#include <cstring>

#include "frame/result_codes.h"
#include "ilbm/write/row_writer.h"
#include "ilbm/write/write_io.h"

namespace {

constexpr size_t MAX_GROUP = 128;

struct Encoder {
    const uint8_t* b;
    size_t n;
    uint8_t* out;
    size_t written = 0;
    size_t p = 0;
    bool lastPending = false;  // the row's last byte waits for a group of its own

    void Emit(uint8_t header, const uint8_t* bytes, size_t count) {
        out[written++] = header;
        std::memcpy(out + written, bytes, count);
        written += count;
    }

    // b[p] equals b[p + 1]: a run of up to 128 equal bytes.
    void WriteRun() {
        size_t length = 1;
        while (length < MAX_GROUP && p + length <= n - 2 && b[p + length] == b[p]) ++length;
        if (p + length == n - 1) {
            if (b[n - 1] == b[n - 2] && length < MAX_GROUP) {
                ++length;
            } else {
                lastPending = true;
            }
        }
        Emit(uint8_t(257 - length), b + p, 1);
        p += length;
    }

    // b[p] differs from b[p + 1]: literal bytes up to the next pair of equal bytes.
    void WriteLiteral() {
        size_t end = n - 1;
        for (size_t r = p + 1; r <= n - 2; ++r) {
            if (b[r] == b[r + 1]) {
                end = r + 1;
                break;
            }
        }
        if (end > p + MAX_GROUP) end = p + MAX_GROUP;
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
