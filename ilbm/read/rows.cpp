#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "frame/protocol/new_array.h"
#include "frame/protocol/result_codes.h"
#include "host/kernel.h"
#include "ilbm/read/read_messages.h"
#include "ilbm/read/read_state.h"

namespace {

// Room for any group sequence without 0x80 headers: literal groups of one
// byte double a row. A mask plane makes the file row longer than the planes
// that become pixels, hence the larger of the two.
size_t ReadAheadBytes(const FormatInfo& info) {
    const int64_t converted = 2 * int64_t(info.planeRowBytes) * info.bitsPerPixel;
    const int64_t encoded = 2 * int64_t(info.encodedRowBytes);
    return size_t(std::max(converted, encoded) + 5);
}

// Groups of 1 to 128 bytes are written with overlapping fixed-size moves,
// exactly count bytes, instead of a library call per group.
void CopyGroup(uint8_t* to, const uint8_t* from, size_t count) {
    if (count >= 16) {
        for (size_t i = 0; i + 16 < count; i += 16) std::memcpy(to + i, from + i, 16);
        std::memcpy(to + count - 16, from + count - 16, 16);
    } else if (count >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + count - 4, from + count - 4, 4);
    } else {
        to[0] = from[0];
        to[count / 2] = from[count / 2];
        to[count - 1] = from[count - 1];
    }
}

// count is 2 to 128.
void FillGroup(uint8_t* to, uint8_t value, size_t count) {
    const uint64_t pattern = value * 0x0101010101010101ull;
    if (count >= 8) {
        for (size_t i = 0; i + 8 < count; i += 8) std::memcpy(to + i, &pattern, 8);
        std::memcpy(to + count - 8, &pattern, 8);
    } else if (count >= 4) {
        const uint32_t quad = uint32_t(pattern);
        std::memcpy(to, &quad, 4);
        std::memcpy(to + count - 4, &quad, 4);
    } else {
        to[0] = value;
        to[1] = value;
        to[count - 1] = value;
    }
}

// A group reads at most 129 input bytes (a header and 128 literal bytes) and
// writes at most 128. While that much is left of both, a group needs no limit
// checks and may move whole 16-byte chunks, past its own end.
constexpr size_t MAX_GROUP_INPUT = 129;
constexpr size_t MAX_GROUP_OUTPUT = 128;
constexpr size_t CHUNK = 16;

// Decodes groups from input + p to destination + produced while a whole group
// fits in what is left of both, so that none of them can fail. A group's first
// 16 bytes, its literal bytes or its run byte repeated, are chosen by a mask;
// longer groups move further 16-byte chunks. The chunks may write past a
// group's end, always below length; the following groups overwrite those bytes.
void DecodeWholeGroups(const uint8_t* input, size_t inputBytes, uint8_t* destination,
                       size_t length, size_t& p, size_t& produced) {
    while (inputBytes - p >= MAX_GROUP_INPUT && length - produced >= MAX_GROUP_OUTPUT) {
        const uint8_t* in = input + p;
        uint8_t* out = destination + produced;
        const uint32_t header = in[0];
        const bool literal = header < 128;
        const uint64_t keep = uint64_t(0) - uint64_t(literal);
        const uint64_t fill = in[1] * 0x0101010101010101ull;
        uint64_t first[2];
        std::memcpy(first, in + 1, CHUNK);
        first[0] = (first[0] & keep) | (fill & ~keep);
        first[1] = (first[1] & keep) | (fill & ~keep);
        std::memcpy(out, first, CHUNK);
        const size_t count = literal ? header + 1 : header == 128 ? 0 : 257 - header;
        if (count > CHUNK) {
            if (literal) {
                for (size_t i = CHUNK; i < count; i += CHUNK) std::memcpy(out + i, in + 1 + i, CHUNK);
            } else {
                const uint64_t run[2] = {fill, fill};
                for (size_t i = CHUNK; i < count; i += CHUNK) std::memcpy(out + i, run, CHUNK);
            }
        }
        produced += count;
        p += literal ? header + 2 : header == 128 ? 1 : 2;  // 0x80 decodes to nothing
    }
}

}  // namespace

int32_t DecodeByteRun1(const uint8_t* input, size_t inputBytes, uint8_t* destination,
                       size_t length, size_t* consumed) {
    size_t p = 0;
    size_t produced = 0;
    DecodeWholeGroups(input, inputBytes, destination, length, p, produced);
    // The last groups of the row, each checked against both limits.
    int32_t answer = RESULT_OK;
    while (produced < length) {
        if (p >= inputBytes) {
            answer = RESULT_INPUT_ENDED_IN_ROW;
            break;
        }
        const int32_t header = int8_t(input[p]);
        if (header == -128) {
            ++p;
            continue;
        }
        const size_t count = header >= 0 ? size_t(header) + 1 : size_t(1 - header);
        const size_t groupInput = header >= 0 ? count : 1;
        if (produced + count > length) {
            answer = RESULT_NOT_THIS_FORMAT;
            break;
        }
        if (p + groupInput >= inputBytes) {
            answer = RESULT_INPUT_ENDED_IN_ROW;
            break;
        }
        if (header >= 0) {
            CopyGroup(destination + produced, input + p + 1, count);
        } else {
            FillGroup(destination + produced, input[p + 1], count);
        }
        produced += count;
        p += groupInput + 1;
    }
    *consumed = p;
    return answer;
}

int32_t UnpackByteRun1Row(const FormatInfo* info, int32_t handle, uint8_t* destination,
                          int32_t length) {
    // A row of no bytes needs no input, so a page of width 0 may end the file.
    if (length <= 0) return RESULT_OK;
    const size_t readAhead = ReadAheadBytes(*info);
    std::unique_ptr<uint8_t[]> input = NewArray<uint8_t>(int64_t(readAhead), ArrayFill::none);
    if (!input) return RESULT_NO_WORK_MEMORY;
    const int32_t got = KernelRead(handle, input.get(), uint32_t(readAhead));
    if (got < 0) return RESULT_READ_FAILED;
    if (got == 0) return RESULT_NO_MORE_DATA;
    size_t consumed = 0;
    const int32_t answer =
        DecodeByteRun1(input.get(), size_t(got), destination, size_t(length), &consumed);
    // Give back the read-ahead this row did not use: the next row starts there.
    if (KernelSeek(handle, int32_t(int64_t(consumed) - got), KERNEL_SEEK_CURRENT) < 0) {
        return RESULT_READ_FAILED;  // the next row would start in the wrong place
    }
    return answer;
}

namespace {

using PointerTable = std::unique_ptr<uint8_t*[]>;
using ByteArray = std::unique_ptr<uint8_t[]>;

void EmptyTables(IlbmReadState& state) {
    state.planeRows = nullptr;
    state.hamPixels = nullptr;
    state.hamIndexRow = nullptr;
}

}  // namespace

int32_t BeginReadRows(int32_t /*handle*/, FormatInfo* info, uint8_t* hostRow,
                      uint8_t* encodedRow) {
    auto& state = *static_cast<IlbmReadState*>(info->handlerState);
    EmptyTables(state);
    PointerTable hamPixels;
    ByteArray hamIndexRow;
    if (state.ham != 0) {
        const size_t hamRowBytes = HamRowBytes(*info);
        hamPixels = NewArray<uint8_t*>(int64_t(hamRowBytes));
        if (!hamPixels) return RESULT_NO_MEMORY;
        hamIndexRow = NewArray<uint8_t>(int64_t(hamRowBytes));
        if (!hamIndexRow) return RESULT_NO_MEMORY;
        for (int32_t x = 0; x < info->width; ++x) hamPixels[x] = hostRow + 3 * size_t(x);
    }
    const int32_t planes = BmhdPlanes(state);
    PointerTable planeRows = NewArray<uint8_t*>(planes);
    if (!planeRows) return RESULT_NO_MEMORY;
    for (int32_t k = 0; k < planes; ++k) {
        planeRows[k] = encodedRow + size_t(k) * size_t(info->planeRowBytes);
    }
    KeepRowTables(state, std::move(planeRows), std::move(hamPixels), std::move(hamIndexRow));
    return RESULT_OK;
}

// Releases the row tables and the base colours that the colour map kept.
int32_t EndReadRows(int32_t /*handle*/, FormatInfo* info, uint8_t* /*hostRow*/,
                    uint8_t* /*encodedRow*/) {
    ReleaseReadState(*static_cast<IlbmReadState*>(info->handlerState));
    return RESULT_OK;
}

int32_t ReadEncodedRow(int32_t handle, const FormatInfo& info, uint8_t* encodedRow) {
    const auto& state = *static_cast<const IlbmReadState*>(info.handlerState);
    if (BmhdCompression(state) != 0) {
        return UnpackByteRun1Row(&info, handle, encodedRow, info.encodedRowBytes);
    }
    if (info.encodedRowBytes <= 0) return RESULT_OK;
    const int32_t got = KernelRead(handle, encodedRow, uint32_t(info.encodedRowBytes));
    return got == info.encodedRowBytes ? RESULT_OK : RESULT_READ_FAILED;
}

int32_t DeliverEncodedRow(FormatInfo* info, uint8_t* hostRow) {
    const auto& state = *static_cast<const IlbmReadState*>(info->handlerState);
    if (state.ham == 0) {
        PlanesToPixels(info, hostRow, info->stride, state.planeRows);
        return RESULT_OK;
    }
    // HAM pixels go where hamPixels points, into the host row of BeginReadRows.
    PlanesToPixels(info, state.hamIndexRow, int32_t(HamRowBytes(*info)), state.planeRows);
    return ExpandHamRow(info, state.hamIndexRow, state.hamPixels);
}

int32_t ReadRow(int32_t handle, FormatInfo* info, uint8_t* hostRow, uint8_t* encodedRow,
                int32_t /*rowEnd*/) {
    const int32_t answer = ReadEncodedRow(handle, *info, encodedRow);
    if (answer != RESULT_OK) return answer;
    return DeliverEncodedRow(info, hostRow);
}
