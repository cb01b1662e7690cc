#include <bit>
#include <cstring>

#include "frame/result_codes.h"
#include "host/kernel.h"
#include "ilbm/common/chunk.h"
#include "ilbm/read/header_scan.h"

// Header words are turned into host order by reversing their bytes.
static_assert(std::endian::native == std::endian::little);

int32_t ReadChunkHeader(int32_t handle, ChunkHeader* header) {
    uint8_t bytes[CHUNK_HEADER_BYTES];
    const int32_t got = KernelRead(handle, bytes, CHUNK_HEADER_BYTES);
    if (got != CHUNK_HEADER_BYTES) return got;
    SwapChunkWords(bytes, CHUNK_HEADER_BYTES);
    uint32_t size = 0;
    std::memcpy(&header->id, bytes, 4);
    std::memcpy(&size, bytes + 4, 4);
    header->evenSize = EvenChunkSize(size);
    return got;
}

int32_t MoveForwardTo(int32_t handle, int64_t next, int64_t* position) {
    if (next > MAX_FILE_POSITION) return RESULT_NOT_THIS_FORMAT;
    // A seek that does not land where asked would make the scan read the wrong
    // bytes as headers: the file cannot be positioned.
    if (KernelSeek(handle, int32_t(next), KERNEL_SEEK_START) != next) {
        return RESULT_CANNOT_POSITION;
    }
    *position = next;
    return RESULT_OK;
}
