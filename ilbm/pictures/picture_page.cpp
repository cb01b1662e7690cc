// A picture page's header: the ILBM side's reading of BMHD, CMAP, CAMG and
// BODY, then the chunks it skips (CMYK, SHAM, CTBL, PCHG), the layout of the
// pixels and what the rows become.
#include <algorithm>
#include <cstring>

#include "frame/protocol/result_codes.h"
#include "host/kernel.h"
#include "ilbm/pictures/picture_ids.h"
#include "ilbm/pictures/picture_state.h"

namespace {

constexpr int32_t RGBN_BITS = 12;
constexpr int32_t RGB8_BITS = 24;
constexpr int32_t TRUE_COLOR_BITS = 24;
constexpr int32_t ALPHA_COLOR_BITS = 32;

void RecordChunk(PictureReadState& state, uint32_t id, int64_t dataStart, uint64_t evenSize) {
    // Only a chunk that ends before the BODY is taken: its bytes are in the file.
    if (dataStart + int64_t(evenSize) > state.ilbm.bodyOffset) return;
    const FileSpan span{int32_t(dataStart), uint32_t(evenSize)};
    if (id == ID_CMYK && state.cmyk.offset == 0) state.cmyk = span;
    if (state.lineColorKind != LINE_COLORS_NONE) return;
    const int32_t kind = id == ID_SHAM   ? LINE_COLORS_SHAM
                         : id == ID_CTBL ? LINE_COLORS_CTBL
                         : id == ID_PCHG ? LINE_COLORS_PCHG
                                         : LINE_COLORS_NONE;
    if (kind == LINE_COLORS_NONE) return;
    state.lineColorKind = kind;
    state.lineColors = span;
}

// The ILBM side has walked these chunks already, so every step lands on a
// header it read; the walk stops at the BODY and never goes back.
void ScanPictureChunks(int32_t handle, PictureReadState& state, int64_t start) {
    int64_t position = start;
    if (KernelSeek(handle, int32_t(start), KERNEL_SEEK_START) != start) return;
    bool bmhdSeen = false;
    for (;;) {
        ChunkHeader header{};
        if (ReadChunkHeader(handle, &header) != CHUNK_HEADER_BYTES) return;
        const int64_t dataStart = position + CHUNK_HEADER_BYTES;
        if (dataStart >= state.ilbm.bodyOffset) {
            if (dataStart == state.ilbm.bodyOffset) state.body.size = uint32_t(header.evenSize);
            return;
        }
        RecordChunk(state, header.id, dataStart, header.evenSize);
        // The ILBM side reads a whole BMHD (its first) and CAMG, however short their size.
        uint64_t skip = header.evenSize;
        if (header.id == ID_BMHD && !bmhdSeen) skip = std::max<uint64_t>(BMHD_BYTES, skip);
        if (bmhdSeen && (header.id == ID_CAMG || header.id == ID_CAMG_LOWER)) {
            skip = std::max<uint64_t>(CAMG_BYTES, skip);
        }
        bmhdSeen = bmhdSeen || header.id == ID_BMHD;
        if (MoveForwardTo(handle, dataStart + int64_t(skip), &position) != RESULT_OK) return;
    }
}

int32_t ChooseLayout(uint32_t type, PictureReadState& state) {
    const int32_t planes = BmhdPlanes(state.ilbm);
    const int32_t compression = BmhdCompression(state.ilbm);
    if (type == ID_ACBM) {
        if (compression != COMPRESSION_STORED) return RESULT_UNSUPPORTED_VARIANT;
        state.layout = LAYOUT_CONTIGUOUS;
    } else if (type == ID_PBM) {
        if (planes > MAX_PALETTE_PLANES || state.ilbm.ham != 0) return RESULT_UNSUPPORTED_VARIANT;
        state.layout = LAYOUT_CHUNKY;
    } else if (type == ID_RGBN || type == ID_RGB8) {
        if (compression != COMPRESSION_RUN_COUNTED) return RESULT_UNSUPPORTED_VARIANT;
        state.layout = LAYOUT_RUN_COUNTED;
        state.rgbBits = type == ID_RGBN ? RGBN_BITS : RGB8_BITS;
    } else if (compression == COMPRESSION_VERTICAL) {
        state.layout = LAYOUT_VERTICAL;
    }
    return RESULT_OK;
}

bool HasPalette(const PictureReadState& state) {
    return BmhdPlanes(state.ilbm) <= MAX_PALETTE_PLANES && state.layout != LAYOUT_RUN_COUNTED;
}

void ChooseDelivery(PictureReadState& state) {
    const bool planar = state.layout == LAYOUT_PLANES || state.layout == LAYOUT_VERTICAL ||
                        state.layout == LAYOUT_CONTIGUOUS;
    if (!planar || !HasPalette(state)) return;
    if (state.lineColorKind != LINE_COLORS_NONE && state.lineColors.size > 0) {
        state.delivery = DELIVER_LINE_COLORS;
    } else if (BmhdMasking(state.ilbm) == MASKING_HAS_MASK && state.ilbm.ham == 0) {
        state.delivery = DELIVER_MASKED;
    }
}

constexpr char VERTICAL_NAME[COMPRESSION_NAME_BYTES] = "Vertical Run Length";
constexpr char RUN_COUNTED_NAME[COMPRESSION_NAME_BYTES] = "Run Counted";

void FillPictureFields(PictureReadState& state, FormatInfo* info) {
    state.ilbmColorKind = info->colorKind;
    // Colours from a CMYK chunk make it a page with its own palette.
    if (state.cmyk.offset != 0 && state.ilbm.cmapOffset == 0 && HasPalette(state)) {
        info->colorKind = COLOR_KIND_PLANES;
    }
    if (state.layout == LAYOUT_CHUNKY) info->encodedRowBytes = info->width + (info->width & 1);
    if (state.layout == LAYOUT_VERTICAL) {
        std::memcpy(info->compressionName, VERTICAL_NAME, COMPRESSION_NAME_BYTES);
    }
    if (state.layout == LAYOUT_RUN_COUNTED) {
        info->bitsPerPixel = TRUE_COLOR_BITS;
        info->colorKind = COLOR_KIND_TRUE_COLOR;
        std::memcpy(info->compressionName, RUN_COUNTED_NAME, COMPRESSION_NAME_BYTES);
    }
    if (state.delivery == DELIVER_LINE_COLORS) {
        info->bitsPerPixel = TRUE_COLOR_BITS;
        info->colorKind = COLOR_KIND_PLANES;
    }
    if (state.delivery == DELIVER_MASKED) {
        info->bitsPerPixel = ALPHA_COLOR_BITS;
        info->colorKind = COLOR_KIND_PLANES;
    }
    info->imageSize = uint32_t(HostStride(info->bitsPerPixel, info->width)) * uint32_t(info->height);
}

}  // namespace

int32_t ReadPicturePage(int32_t handle, FormatInfo* info, int64_t start, uint32_t type) {
    PictureReadState& state = PictureState(*info);
    ResetPictureState(state);
    if (type == ID_DEEP) return ReadDeepPage(handle, info, start);
    const PageDefaults* defaults = state.propType == type ? &state.prop : nullptr;
    int32_t result =
        ReadPageHeaderFrom(handle, info, start, PageBodyId(type), defaults);
    if (result != RESULT_OK) return result;
    state.ilbm.amigaDisplay = 1;
    ScanPictureChunks(handle, state, start);
    result = ChooseLayout(type, state);
    if (result != RESULT_OK) return result;
    ChooseDelivery(state);
    FillPictureFields(state, info);
    return state.layout == LAYOUT_VERTICAL ? CheckVerticalPageSize(*info) : RESULT_OK;
}
