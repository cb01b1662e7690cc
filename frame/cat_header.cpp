#include <cstring>

#include "frame/file_pieces.h"
#include "frame/page_maintenance.h"
#include "frame/protocol/result_codes.h"
#include "host/kernel.h"
#include "ilbm/structure/iff_chunks.h"
#include "ilbm/structure/cat_members.h"

namespace {


bool WriteWhole(int32_t handle, int32_t position, const uint8_t* bytes, int32_t count) {
    return WritePiece(handle, position, bytes, count, 1) == WriteOutcome::whole;
}

}  // namespace

int32_t WriteCatHeader(int32_t handle) {
    uint8_t header[CONTAINER_HEADER_BYTES];
    EncodeContainerHeader(ID_CAT, 0, ID_ILBM, header);
    const int32_t position = KernelSeek(handle, 0, KERNEL_SEEK_CURRENT);
    if (position < 0 || !WriteWhole(handle, 0, header, CONTAINER_HEADER_BYTES)) {
        return RESULT_NO_MEMORY;
    }
    // A new file goes on at its end, just after the header.
    const int32_t back = position != 0 ? KernelSeek(handle, position, KERNEL_SEEK_START)
                                       : KernelSeek(handle, 0, KERNEL_SEEK_END);
    return back < 0 ? RESULT_NO_MEMORY : RESULT_OK;
}

int32_t PatchCatSize(int32_t handle) {
    const int32_t end = KernelSeek(handle, 0, KERNEL_SEEK_END);
    if (end < CHUNK_HEADER_BYTES) return RESULT_NO_MEMORY;
    uint32_t size = uint32_t(end - CHUNK_HEADER_BYTES);
    if (size % 2 != 0) {
        const uint8_t pad = 0;
        if (!WriteWhole(handle, end, &pad, 1)) return RESULT_NO_MEMORY;
        ++size;
    }
    uint8_t field[4];
    StoreBe32(field, size);
    return WriteWhole(handle, CAT_SIZE_OFFSET, field, 4) ? RESULT_OK : RESULT_NO_MEMORY;
}
