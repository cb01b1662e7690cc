/*
 * Writes the start of a page: the FORM id, a four-byte gap for its size, the ILBM id and a BMHD
 * chunk filled from the format info. The position found on entry is kept in the handler state as
 * formStart. The order of the steps matters, because each write continues where the previous one
 * left the file, and the first failure ends the work.
 */
#include <cstring>

#include "frame/result_codes.h"
#include "ilbm/common/chunk.h"
#include "ilbm/write/page_header_writer.h"
#include "ilbm/write/write_io.h"
#include "ilbm/write/write_state.h"

namespace {

constexpr uint32_t BMHD_BYTES = 20;
constexpr uint8_t COMPRESSION_BYTERUN1 = 1;

void BuildBmhd(const FormatInfo& info, uint8_t (&bmhd)[BMHD_BYTES]) {
    // Clearing first gives zero to the bytes not set below, such as 4 to 7.
    std::memset(bmhd, 0, sizeof bmhd);
    const uint32_t width = uint16_t(info.width);
    const uint32_t height = uint16_t(info.height);
    // The aspect bytes carry the shape of the whole image, not a pixel aspect.
    int32_t xAspect = int32_t(width);
    int32_t yAspect = int32_t(height);
    ReduceAspectRatio(xAspect, yAspect);
    StoreBe16(bmhd + 0, width);
    StoreBe16(bmhd + 2, height);
    bmhd[8] = uint8_t(info.bitsPerPixel);
    bmhd[10] = COMPRESSION_BYTERUN1;
    bmhd[14] = uint8_t(xAspect);
    bmhd[15] = uint8_t(yAspect);
    StoreBe16(bmhd + 16, width);
    StoreBe16(bmhd + 18, height);
}

}  // namespace

int32_t WritePageHeader(int32_t handle, FormatInfo* info) {
    auto& state = *static_cast<IlbmWriteState*>(info->handlerState);
    state.formStart = CurrentPosition(handle);
    if (state.formStart < 0) return RESULT_PAGE_NOT_WRITTEN;
    uint8_t bmhd[BMHD_BYTES];
    BuildBmhd(*info, bmhd);
    if (!SeekTo(handle, state.formStart) || !WriteChunkId(handle, ID_FORM)) {
        return RESULT_PAGE_NOT_WRITTEN;
    }
    // The FORM size stays a gap until the page is finished.
    if (SkipBytes(handle, 4) != int64_t(state.formStart) + 8) return RESULT_PAGE_NOT_WRITTEN;
    // The file stands at formStart + 8 here, past the four-byte id and the gap.
    if (!WriteChunkId(handle, ID_ILBM) || !WriteChunkHeader(handle, ID_BMHD, BMHD_BYTES) ||
        !WriteBytes(handle, bmhd, BMHD_BYTES)) {
        return RESULT_PAGE_NOT_WRITTEN;
    }
    return RESULT_OK;
}
