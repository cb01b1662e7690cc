#include "host/kernel.h"
#include "ilbm/structure/iff_chunks.h"
#include "ilbm/write/write_state.h"

bool WriteBytes(int32_t handle, const void* bytes, uint32_t count) {
    if (count == 0) return true;
    return KernelWrite(handle, bytes, count) == int64_t(count);
}

int32_t CurrentPosition(int32_t handle) {
    const int32_t position = KernelSeek(handle, 0, KERNEL_SEEK_CURRENT);
    return position < 0 ? -1 : position;
}

int32_t SkipBytes(int32_t handle, int32_t count) {
    const int32_t position = KernelSeek(handle, count, KERNEL_SEEK_CURRENT);
    return position < 0 ? -1 : position;
}

bool WriteChunkId(int32_t handle, uint32_t id) {
    uint8_t bytes[4];
    StoreBe32(bytes, id);
    return WriteBytes(handle, bytes, sizeof bytes);
}

bool WriteChunkHeader(int32_t handle, uint32_t id, uint32_t size) {
    uint8_t bytes[CHUNK_HEADER_BYTES];
    StoreBe32(bytes, id);
    StoreBe32(bytes + 4, size);
    return WriteBytes(handle, bytes, sizeof bytes);
}
