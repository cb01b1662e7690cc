#include "frame/protocol/file_position.h"
#include "frame/protocol/result_codes.h"
#include "host/kernel.h"
#include "ilbm/structure/iff_chunks.h"
#include "ilbm/write/write_messages.h"
#include "ilbm/write/write_state.h"

namespace {

// A pad byte makes an odd length even; the size written counts it.
bool PadToEven(int32_t handle, int64_t& length) {
    if (length % 2 == 0) return true;
    const uint8_t pad = 0;
    if (!WriteBytes(handle, &pad, 1)) return false;
    ++length;
    return true;
}

bool WriteSizeAt(int32_t handle, int64_t position, int64_t size) {
    uint8_t bytes[4];
    StoreBe32(bytes, uint32_t(size));
    return SeekTo(handle, position) && WriteBytes(handle, bytes, sizeof bytes);
}

}  // namespace

int32_t FinishPage(int32_t handle, FormatInfo* info) {
    const auto& state = *static_cast<const IlbmWriteState*>(info->handlerState);
    // The rows must end exactly where the bytes written say they do.
    const int64_t rowsEnd = int64_t(state.bodyStart) + state.bodyBytesWritten;
    if (CurrentPosition(handle) != rowsEnd) return RESULT_PAGE_NOT_WRITTEN;
    int64_t bodyLength = state.bodyBytesWritten;
    if (!PadToEven(handle, bodyLength)) return RESULT_PAGE_NOT_WRITTEN;
    int64_t formLength = int64_t(state.bodyStart) + bodyLength - state.formStart - 8;
    if (!PadToEven(handle, formLength)) return RESULT_PAGE_NOT_WRITTEN;
    if (!WriteSizeAt(handle, int64_t(state.bodyStart) - 4, bodyLength) ||
        !WriteSizeAt(handle, int64_t(state.formStart) + 4, formLength)) {
        return RESULT_PAGE_NOT_WRITTEN;
    }
    return RESULT_OK;
}
