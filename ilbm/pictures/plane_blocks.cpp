// Pages whose planes are not stored row by row: ILBM compression 2, a VDAT
// chunk per plane, each decoded down its columns of 16-bit words, the planes
// decoded whole into plane blocks from which each row's plane rows are copied;
// and ACBM's ABIT, plane blocks as stored, each row's plane rows read in place.
#include <algorithm>
#include <cstring>
#include <memory>

#include "frame/protocol/new_array.h"
#include "frame/protocol/result_codes.h"
#include "host/kernel.h"
#include "ilbm/pictures/picture_ids.h"
#include "ilbm/pictures/picture_state.h"

namespace {

using ByteArray = std::unique_ptr<uint8_t[]>;

struct PlaneBlocks {
    int64_t planes;      // planes in the file, the mask plane counted
    int64_t rowBytes;    // one plane row
    int64_t blockBytes;  // one plane: rowBytes × height
};

PlaneBlocks BlocksOf(const FormatInfo& info) {
    const int64_t rowBytes = info.planeRowBytes;
    const int64_t planes = rowBytes > 0 ? info.encodedRowBytes / rowBytes : 0;
    return PlaneBlocks{planes, rowBytes, rowBytes * info.height};
}

uint32_t Be16(const uint8_t* bytes) { return uint32_t(bytes[0]) << 8 | bytes[1]; }

// Output words go down each column of the plane, then to the next column.
struct ColumnWriter {
    uint8_t* plane;
    int64_t columns;
    int64_t height;
    int64_t written = 0;

    bool Full() const { return written >= columns * height; }
    void Put(uint32_t word) {
        const int64_t column = written / height;
        const int64_t row = written % height;
        uint8_t* at = plane + 2 * (row * columns + column);
        at[0] = uint8_t(word >> 8);
        at[1] = uint8_t(word);
        ++written;
    }
};

// VDAT: a word giving the bytes of itself and the commands, the command bytes,
// then the data words. A command 0 copies the count of words in the next data
// word, 1 repeats a word that many times; a negative command copies that many
// words, one of 2 or more repeats the next word that many times.
int32_t DecodeVdat(const uint8_t* data, uint32_t size, ColumnWriter& out) {
    if (size < 2) return RESULT_NOT_THIS_FORMAT;
    const uint32_t commandEnd = Be16(data);
    if (commandEnd < 2 || commandEnd > size) return RESULT_NOT_THIS_FORMAT;
    uint32_t word = commandEnd;
    const uint32_t wordEnd = size & ~1u;
    for (uint32_t c = 2; c < commandEnd && !out.Full(); ++c) {
        const int32_t command = int8_t(data[c]);
        uint32_t count = command < 0 ? uint32_t(-command) : uint32_t(command);
        const bool literal = command <= 0;
        if (command == 0 || command == 1) {
            if (word + 2 > wordEnd) return RESULT_NOT_THIS_FORMAT;
            count = Be16(data + word);
            word += 2;
        }
        if (!literal && word + 2 > wordEnd) return RESULT_NOT_THIS_FORMAT;
        for (uint32_t i = 0; i < count && !out.Full(); ++i) {
            if (literal && word + 2 > wordEnd) return RESULT_NOT_THIS_FORMAT;
            out.Put(Be16(data + word));
            if (literal) word += 2;
        }
        if (!literal) word += 2;
    }
    return RESULT_OK;
}

int32_t ReadBytesAt(int32_t handle, int64_t offset, uint8_t* to, uint32_t count) {
    if (KernelSeek(handle, int32_t(offset), KERNEL_SEEK_START) != offset) {
        return RESULT_READ_FAILED;
    }
    if (count > 0 && KernelRead(handle, to, count) != int64_t(count)) return RESULT_READ_FAILED;
    return RESULT_OK;
}

// The VDAT chunk at position, decoded into plane; position moves past it.
int32_t DecodeVdatChunk(int32_t handle, int64_t& position, int64_t bodyEnd, ColumnWriter& plane) {
    if (bodyEnd - position < CHUNK_HEADER_BYTES) return RESULT_NOT_THIS_FORMAT;
    ChunkHeader header{};
    if (KernelSeek(handle, int32_t(position), KERNEL_SEEK_START) != position ||
        ReadChunkHeader(handle, &header) != CHUNK_HEADER_BYTES) {
        return RESULT_READ_FAILED;
    }
    const int64_t dataStart = position + CHUNK_HEADER_BYTES;
    if (header.id != ID_VDAT || int64_t(header.evenSize) > bodyEnd - dataStart) {
        return RESULT_NOT_THIS_FORMAT;
    }
    const uint32_t size = uint32_t(header.evenSize);
    ByteArray data = NewArray<uint8_t>(int64_t(size) + 2, ArrayFill::none);
    if (!data) return RESULT_NO_WORK_MEMORY;
    const int32_t read = ReadBytesAt(handle, dataStart, data.get(), size);
    if (read != RESULT_OK) return read;
    position = dataStart + int64_t(size);
    return DecodeVdat(data.get(), size, plane);
}

}  // namespace

int32_t CheckVerticalPageSize(const FormatInfo& info) {
    const PlaneBlocks blocks = BlocksOf(info);
    // A few bytes of runs can stand for a whole plane: the page held must stay small.
    return blocks.planes * blocks.blockBytes > MAX_VERTICAL_PAGE_BYTES ? RESULT_TOO_LARGE
                                                                       : RESULT_OK;
}

int32_t DecodeVerticalPlanes(int32_t handle, const FormatInfo& info, PictureReadState& state) {
    const PlaneBlocks blocks = BlocksOf(info);
    if (CheckVerticalPageSize(info) != RESULT_OK) return RESULT_TOO_LARGE;
    ByteArray planes = NewArray<uint8_t>(blocks.planes * blocks.blockBytes);
    if (!planes) return RESULT_NO_MEMORY;
    // The VDAT chunks lie within the BODY and within the file, whatever their sizes say.
    const int64_t fileEnd = KernelSeek(handle, 0, KERNEL_SEEK_END);
    if (fileEnd < 0) return RESULT_READ_FAILED;
    int64_t position = state.ilbm.bodyOffset;
    const int64_t bodyEnd = std::min(position + int64_t(state.body.size), fileEnd);
    for (int64_t k = 0; k < blocks.planes; ++k) {
        ColumnWriter plane{planes.get() + k * blocks.blockBytes, blocks.rowBytes / 2, info.height};
        const int32_t answer = DecodeVdatChunk(handle, position, bodyEnd, plane);
        if (answer != RESULT_OK) return answer;
    }
    state.planeData = planes.release();
    return RESULT_OK;
}

int32_t ReadContiguousRow(int32_t handle, const FormatInfo& info, const PictureReadState& state,
                          int32_t y, uint8_t* encodedRow) {
    const PlaneBlocks blocks = BlocksOf(info);
    const uint32_t rowBytes = uint32_t(blocks.rowBytes);
    for (int64_t k = 0; k < blocks.planes; ++k) {
        const int64_t within = k * blocks.blockBytes + int64_t(y) * blocks.rowBytes;
        // Rows beyond the ABIT's size are not the page's.
        if (within + blocks.rowBytes > int64_t(state.body.size)) return RESULT_READ_FAILED;
        const int32_t read = ReadBytesAt(handle, state.ilbm.bodyOffset + within,
                                         encodedRow + k * blocks.rowBytes, rowBytes);
        if (read != RESULT_OK) return read;
    }
    return RESULT_OK;
}

void CopyPlaneRows(const FormatInfo& info, const PictureReadState& state, int32_t y,
                   uint8_t* encodedRow) {
    const PlaneBlocks blocks = BlocksOf(info);
    for (int64_t k = 0; k < blocks.planes; ++k) {
        std::memcpy(encodedRow + k * blocks.rowBytes,
                    state.planeData + k * blocks.blockBytes + int64_t(y) * blocks.rowBytes,
                    size_t(blocks.rowBytes));
    }
}
