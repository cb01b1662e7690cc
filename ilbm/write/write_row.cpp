#include <cstring>

#include "frame/result_codes.h"
#include "ilbm/write/row_writer.h"
#include "ilbm/write/write_io.h"
#include "ilbm/write/write_state.h"

// Each plane row is compressed by itself, as readers that decompress plane row by
// plane row expect; the whole file row still goes out in one write.
int32_t WriteRow(int32_t handle, FormatInfo* info, const uint8_t* hostRow, uint8_t* encodedRow) {
    const size_t planes = size_t(info->bitsPerPixel);
    const size_t planeRowBytes = size_t(info->planeRowBytes);
    if (info->encodedRowBytes > 0) std::memset(encodedRow, 0, size_t(info->encodedRowBytes));
    auto planeRows = NewArray<uint8_t*>(planes);
    auto output = NewArray<uint8_t>(planes * ByteRun1Bound(planeRowBytes));
    if (!planeRows || !output) return RESULT_NO_WORK_MEMORY;
    for (size_t plane = 0; plane < planes; ++plane) {
        planeRows[plane] = encodedRow + plane * planeRowBytes;
    }
    PixelsToPlanes(info, hostRow, info->stride, planeRows.get());
    size_t written = 0;
    for (size_t plane = 0; plane < planes; ++plane) {
        written += EncodeByteRun1(planeRows[plane], planeRowBytes, output.get() + written);
    }
    if (!WriteBytes(handle, output.get(), uint32_t(written))) return RESULT_PAGE_NOT_WRITTEN;
    static_cast<IlbmWriteState*>(info->handlerState)->bodyBytesWritten += int64_t(written);
    return RESULT_OK;
}
