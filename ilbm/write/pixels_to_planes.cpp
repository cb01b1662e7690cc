#include "ilbm/write/row_writer.h"

// The source row is one stream of bits, most significant first; each pixel takes
// the next bitsPerPixel bits, its highest bit going to the highest plane.
void PixelsToPlanes(const FormatInfo* info, const uint8_t* source, int32_t length,
                    uint8_t* const* planeRows) {
    if (length <= 0) return;
    const int32_t planes = info->bitsPerPixel;
    const int64_t sourceBits = int64_t(length) * 8;
    const int64_t pixels = int64_t(info->planeRowBytes) * 8;
    int64_t bit = 0;
    for (int64_t x = 0; x < pixels && bit < sourceBits; ++x) {
        const uint8_t mask = uint8_t(0x80u >> (x % 8));
        for (int32_t plane = planes - 1; plane >= 0 && bit < sourceBits; --plane, ++bit) {
            if ((source[bit / 8] >> (7 - bit % 8)) & 1u) planeRows[plane][x / 8] |= mask;
        }
    }
}
