#include "ilbm/structure/ilbm_records.h"

#include <cstring>

#include "frame/protocol/format_info.h"
#include "ilbm/structure/iff_chunks.h"

BitmapHeader DecodeBitmapHeader(const uint8_t (&bytes)[BMHD_BYTES]) {
    BitmapHeader header{};
    header.w = uint16_t(LoadBe16(bytes + BMHD_WIDTH));
    header.h = uint16_t(LoadBe16(bytes + BMHD_HEIGHT));
    header.x = int16_t(LoadBe16(bytes + BMHD_X));
    header.y = int16_t(LoadBe16(bytes + BMHD_Y));
    header.nPlanes = bytes[BMHD_N_PLANES];
    header.masking = bytes[BMHD_MASKING];
    header.compression = bytes[BMHD_COMPRESSION];
    header.transparentColor = uint16_t(LoadBe16(bytes + BMHD_TRANSPARENT_COLOR));
    header.xAspect = bytes[BMHD_X_ASPECT];
    header.yAspect = bytes[BMHD_Y_ASPECT];
    header.pageWidth = int16_t(LoadBe16(bytes + BMHD_PAGE_WIDTH));
    header.pageHeight = int16_t(LoadBe16(bytes + BMHD_PAGE_HEIGHT));
    return header;
}

void EncodeBitmapHeader(const BitmapHeader& header, uint8_t (&bytes)[BMHD_BYTES]) {
    std::memset(bytes, 0, sizeof bytes);
    StoreBe16(bytes + BMHD_WIDTH, header.w);
    StoreBe16(bytes + BMHD_HEIGHT, header.h);
    StoreBe16(bytes + BMHD_X, uint16_t(header.x));
    StoreBe16(bytes + BMHD_Y, uint16_t(header.y));
    bytes[BMHD_N_PLANES] = header.nPlanes;
    bytes[BMHD_MASKING] = header.masking;
    bytes[BMHD_COMPRESSION] = header.compression;
    StoreBe16(bytes + BMHD_TRANSPARENT_COLOR, header.transparentColor);
    bytes[BMHD_X_ASPECT] = header.xAspect;
    bytes[BMHD_Y_ASPECT] = header.yAspect;
    StoreBe16(bytes + BMHD_PAGE_WIDTH, uint16_t(header.pageWidth));
    StoreBe16(bytes + BMHD_PAGE_HEIGHT, uint16_t(header.pageHeight));
}

uint64_t EncodedRowBytes(const BitmapHeader& header) {
    const uint64_t planes = header.nPlanes + (header.masking == MASKING_HAS_MASK ? 1u : 0u);
    return planes * uint64_t(PlaneRowBytes(header.w));
}

uint32_t DecodeDisplayModes(const uint8_t* bytes, uint32_t present) {
    uint8_t word[CAMG_BYTES] = {};
    if (present > 0) std::memcpy(word, bytes, present < CAMG_BYTES ? present : CAMG_BYTES);
    return LoadBe32(word);
}

PageDisplay DisplayOf(uint32_t displayModes, int32_t planes) {
    const bool ham = (displayModes & CAMG_HAM) != 0;
    const bool halfbrite =
        !ham && planes == HALFBRITE_PLANES && (displayModes & CAMG_EXTRA_HALFBRITE) != 0;
    return PageDisplay{ham, halfbrite};
}
