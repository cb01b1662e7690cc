#include "frame/result_codes.h"
#include "host/kernel.h"
#include "ilbm/write/page_header_writer.h"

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
    info->planeRowBytes = 2 * ((info->width + 15) / 16);
    info->colorOrder = KERNEL_COLOR_ORDER_BGR;
    info->encodedRowBytes = info->planeRowBytes * bitsPerPixel;
    return RESULT_OK;
}
