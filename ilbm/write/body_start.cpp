#include "frame/result_codes.h"
#include "ilbm/common/chunk.h"
#include "ilbm/write/page_header_writer.h"
#include "ilbm/write/write_io.h"
#include "ilbm/write/write_state.h"

int32_t BeginBody(int32_t handle, FormatInfo* info) {
    auto& state = *static_cast<IlbmWriteState*>(info->handlerState);
    state.bodyBytesWritten = 0;
    if (!WriteChunkId(handle, ID_BODY)) return RESULT_PAGE_NOT_WRITTEN;
    // The BODY size stays a gap until the page is finished.
    state.bodyStart = SkipBytes(handle, 4);
    return state.bodyStart < 0 ? RESULT_CANNOT_POSITION : RESULT_OK;
}
