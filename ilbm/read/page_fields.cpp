#include <cstring>

#include "frame/result_codes.h"
#include "ilbm/read/header_reader.h"
#include "ilbm/read/header_scan.h"

namespace {

constexpr int32_t UNSUPPORTED_PLANES = 16;
constexpr int32_t MAX_PALETTE_PLANES = 8;
constexpr int32_t TRUE_COLOR_PLANES = 24;
constexpr int32_t HAM_BITS_PER_PIXEL = 24;

int32_t PageColorKind(int32_t planes, bool hasColorMap) {
    if (!hasColorMap && planes <= MAX_PALETTE_PLANES) return COLOR_KIND_DEFAULT_PALETTE;
    if (planes == TRUE_COLOR_PLANES) return COLOR_KIND_TRUE_COLOR;
    return COLOR_KIND_PLANES;
}

}  // namespace

int32_t ValidatePage(const IlbmReadState& state) {
    const int32_t planes = BmhdPlanes(state);
    const bool hasColorMap = state.cmapOffset != 0;
    if (planes == UNSUPPORTED_PLANES) return RESULT_UNSUPPORTED_VARIANT;
    if (hasColorMap && planes > MAX_PALETTE_PLANES) return RESULT_UNSUPPORTED_VARIANT;
    if (state.ham != 0 && planes > MAX_PALETTE_PLANES) return RESULT_NOT_THIS_FORMAT;
    return RESULT_OK;
}

void FillPageFields(const IlbmReadState& state, FormatInfo* info) {
    const int32_t width = BmhdWidth(state);
    const int32_t height = BmhdHeight(state);
    const int32_t planes = BmhdPlanes(state);
    const bool ham = state.ham != 0;
    info->colorKind = PageColorKind(planes, state.cmapOffset != 0);
    info->width = width;
    info->height = height;
    info->bitsPerPixel = ham ? HAM_BITS_PER_PIXEL : planes;
    info->colorOrder = 0;
    info->rowsPerStrip = 1;
    // An unsigned 32-bit product: drivers that need the exact size recompute it.
    info->imageSize = uint32_t(HostStride(info->bitsPerPixel, width)) * uint32_t(height);
    const int index = CompressionNameIndex(uint8_t(BmhdCompression(state)), ham, planes);
    std::memcpy(info->compressionName, CompressionNames[index], COMPRESSION_NAME_BYTES);
    info->planeRowBytes = 2 * ((width + 15) / 16);
    const int32_t rowPlanes = BmhdMasking(state) == MASKING_HAS_MASK ? planes + 1 : planes;
    info->encodedRowBytes = rowPlanes * info->planeRowBytes;
    info->bodyOffset = state.bodyOffset;
}
