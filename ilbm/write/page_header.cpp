#include <cstring>

#include "frame/protocol/result_codes.h"
#include "host/kernel.h"
#include "ilbm/structure/iff_chunks.h"
#include "ilbm/structure/ilbm_records.h"
#include "ilbm/write/write_messages.h"
#include "ilbm/write/write_state.h"

namespace {

// Square pixels: the aspect bytes give a pixel's shape, and a host's bitmap
// says nothing of it.
constexpr uint8_t SQUARE_PIXEL_ASPECT = 1;

void BuildBmhd(const FormatInfo& info, uint8_t (&bmhd)[BMHD_BYTES]) {
    BitmapHeader header{};
    header.w = uint16_t(info.width);
    header.h = uint16_t(info.height);
    header.nPlanes = uint8_t(info.bitsPerPixel);
    header.compression = COMPRESSION_BYTERUN1;
    header.xAspect = SQUARE_PIXEL_ASPECT;
    header.yAspect = SQUARE_PIXEL_ASPECT;
    header.pageWidth = int16_t(header.w);
    header.pageHeight = int16_t(header.h);
    EncodeBitmapHeader(header, bmhd);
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
    if (!WriteChunkId(handle, ID_ILBM) || !WriteChunkHeader(handle, ID_BMHD, BMHD_BYTES) ||
        !WriteBytes(handle, bmhd, BMHD_BYTES)) {
        return RESULT_PAGE_NOT_WRITTEN;
    }
    return RESULT_OK;
}

// Describes the page before the file is opened; the save driver has already
// admitted the depth and the dimensions.
int32_t PrepareWriteInfo(SaveRequest* request, FormatInfo* info) {
    const HostBitmap& bitmap = *request->bitmap;
    const int32_t bitsPerPixel = request->bitsPerPixel;
    info->colorKind = bitmap.bitsPerPixel == 24 ? COLOR_KIND_TRUE_COLOR : COLOR_KIND_PLANES;
    info->width = bitmap.width;
    info->height = bitmap.height;
    info->format = request->format;
    info->saveFlags = request->flags | (bitsPerPixel == 24 ? SAVE_FLAG_24_BITS : 0u);
    info->bitsPerPixel = bitsPerPixel;
    info->planeRowBytes = int32_t(PlaneRowBytes(info->width));
    info->colorOrder = KERNEL_COLOR_ORDER_BGR;
    info->encodedRowBytes = info->planeRowBytes * bitsPerPixel;
    return RESULT_OK;
}

namespace {

// One table entry is blue, green, red, unused; the file wants red, green, blue.
bool WriteColorEntry(int32_t handle, const uint8_t* entry) {
    return WriteBytes(handle, entry + 2, 1) && WriteBytes(handle, entry + 1, 1) &&
           WriteBytes(handle, entry + 0, 1);
}

}  // namespace

int32_t WriteColorMap(int32_t handle, FormatInfo* info, const HostColorTable* colorTable) {
    if (info->bitsPerPixel > 8) return RESULT_OK;  // true-colour pages carry no colour map
    const uint32_t count = 1u << info->bitsPerPixel;
    const bool padded = (3 * count) % 2 != 0;
    if (!WriteChunkHeader(handle, ID_CMAP, 3 * count + (padded ? 1 : 0))) {
        return RESULT_PAGE_NOT_WRITTEN;
    }
    const uint8_t* entries = HostColorTableEntries(colorTable);
    for (uint32_t index = 0; index < count; ++index) {
        if (!WriteColorEntry(handle, entries + HOST_COLOR_ENTRY_BYTES * index)) {
            return RESULT_PAGE_NOT_WRITTEN;
        }
    }
    const uint8_t pad = 0;
    if (padded && !WriteBytes(handle, &pad, 1)) return RESULT_PAGE_NOT_WRITTEN;
    return RESULT_OK;
}

int32_t BeginBody(int32_t handle, FormatInfo* info) {
    auto& state = *static_cast<IlbmWriteState*>(info->handlerState);
    state.bodyBytesWritten = 0;
    if (!WriteChunkId(handle, ID_BODY)) return RESULT_PAGE_NOT_WRITTEN;
    // The BODY size stays a gap until the page is finished.
    state.bodyStart = SkipBytes(handle, 4);
    return state.bodyStart < 0 ? RESULT_CANNOT_POSITION : RESULT_OK;
}
