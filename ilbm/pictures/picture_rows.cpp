// A picture's rows: the file row by its layout, then the host row by what the
// page delivers (the ILBM side's conversion, colours per line, or a mask as
// alpha).
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "frame/protocol/format_procs.h"
#include "frame/protocol/new_array.h"
#include "frame/protocol/result_codes.h"
#include "ilbm/pictures/picture_state.h"
#include "ilbm/read/read_messages.h"

namespace {

using ByteArray = std::unique_ptr<uint8_t[]>;

// A HAM page with line colours changes its base colours: they get room for
// every register a change may name, black beyond the colour map.
int32_t WidenHamColors(IlbmReadState& ilbm) {
    ByteArray colors = NewArray<uint8_t>(PALETTE_BYTES);
    if (!colors) return RESULT_NO_MEMORY;
    if (ilbm.hamPalette != nullptr) {
        const uint32_t kept = std::min<uint32_t>(ilbm.hamPaletteEntries, PALETTE_ENTRIES);
        std::memcpy(colors.get(), ilbm.hamPalette, size_t(kept) * HOST_COLOR_ENTRY_BYTES);
    }
    delete[] ilbm.hamPalette;
    KeepHamPalette(ilbm, std::move(colors), PALETTE_ENTRIES);
    return RESULT_OK;
}

int32_t PrepareDelivery(int32_t handle, const FormatInfo& info, PictureReadState& state) {
    if (state.delivery == DELIVER_AS_ILBM) return RESULT_OK;
    state.indexRow = NewArray<uint8_t>(int64_t(info.width) + 8).release();
    if (state.indexRow == nullptr) return RESULT_NO_MEMORY;
    if (state.delivery != DELIVER_LINE_COLORS) return RESULT_OK;
    if (state.ilbm.ham != 0) {
        const int32_t widened = WidenHamColors(state.ilbm);
        if (widened != RESULT_OK) return widened;
    } else if (state.colors == nullptr) {
        return RESULT_NO_MEMORY;  // the palette message did not keep the colours
    }
    return LoadLineColors(handle, state);
}

int32_t PrepareLayout(int32_t handle, const FormatInfo& info, PictureReadState& state) {
    if (state.layout == LAYOUT_VERTICAL) return DecodeVerticalPlanes(handle, info, state);
    return RESULT_OK;
}

}  // namespace

int32_t BeginPictureRows(int32_t handle, FormatInfo* info, uint8_t* hostRow,
                         uint8_t* encodedRow) {
    PictureReadState& state = PictureState(*info);
    state.runPixels = 0;
    state.pchgLine = 0;
    state.pchgPosition = 0;
    int32_t answer = BeginReadRows(handle, info, hostRow, encodedRow);
    if (answer == RESULT_OK) answer = PrepareDelivery(handle, *info, state);
    if (answer == RESULT_OK) answer = PrepareLayout(handle, *info, state);
    return answer;
}

int32_t EndPictureRows(FormatInfo* info) {
    ReleasePictureState(PictureState(*info));
    return RESULT_OK;
}

void PlanesToIndices(uint8_t* const* planeRows, int32_t planes, int32_t width, uint8_t* out) {
    for (int32_t x = 0; x < width; ++x) {
        const int32_t byte = x >> 3;
        const int32_t shift = 7 - (x & 7);
        uint32_t value = 0;
        for (int32_t k = 0; k < planes; ++k) value |= ((planeRows[k][byte] >> shift) & 1u) << k;
        out[x] = uint8_t(value);
    }
}

namespace {

void IndicesToColors(const uint8_t* indices, const uint8_t* colors, int32_t width, uint8_t* out) {
    for (int32_t x = 0; x < width; ++x, out += 3) {
        const uint8_t* entry = colors + size_t(indices[x]) * HOST_COLOR_ENTRY_BYTES;
        out[0] = entry[0];
        out[1] = entry[1];
        out[2] = entry[2];
    }
}

// 32-bit pixels hold alpha, blue, green, red: a set mask bit is opaque.
void IndicesToMaskedColors(const uint8_t* indices, const uint8_t* colors, const uint8_t* mask,
                           int32_t width, uint8_t* out) {
    for (int32_t x = 0; x < width; ++x, out += 4) {
        const uint8_t* entry = colors + size_t(indices[x]) * HOST_COLOR_ENTRY_BYTES;
        out[0] = ((mask[x >> 3] >> (7 - (x & 7))) & 1u) != 0 ? 0xFF : 0;
        out[1] = entry[0];
        out[2] = entry[1];
        out[3] = entry[2];
    }
}

int32_t DeliverPictureRow(FormatInfo* info, PictureReadState& state, int32_t y,
                          uint8_t* hostRow, const uint8_t* encodedRow) {
    const int32_t planes = BmhdPlanes(state.ilbm);
    if (state.delivery == DELIVER_AS_ILBM) return DeliverEncodedRow(info, hostRow);
    if (state.delivery == DELIVER_LINE_COLORS) {
        const int32_t applied = ApplyLineColors(state, y, info->height);
        if (applied != RESULT_OK) return applied;
        if (state.ilbm.ham != 0) return DeliverEncodedRow(info, hostRow);
        PlanesToIndices(state.ilbm.planeRows, planes, info->width, state.indexRow);
        IndicesToColors(state.indexRow, state.colors, info->width, hostRow);
        return RESULT_OK;
    }
    PlanesToIndices(state.ilbm.planeRows, planes, info->width, state.indexRow);
    const uint8_t* mask = encodedRow + size_t(planes) * size_t(info->planeRowBytes);
    IndicesToMaskedColors(state.indexRow, state.colors, mask, info->width, hostRow);
    return RESULT_OK;
}

}  // namespace

int32_t PicturesReadRow(int32_t handle, FormatInfo* info, uint8_t* hostRow, uint8_t* encodedRow,
                        int32_t rowEnd) {
    PictureReadState& state = PictureState(*info);
    // An ILBM page as the ILBM side reads it takes its row reader unchanged.
    if (state.layout == LAYOUT_PLANES && state.delivery == DELIVER_AS_ILBM) {
        return ReadRow(handle, info, hostRow, encodedRow, rowEnd);
    }
    const int32_t y = rowEnd - 1;
    if (y < 0 || y >= info->height) return RESULT_NOT_THIS_FORMAT;
    int32_t answer = RESULT_OK;
    switch (state.layout) {
        case LAYOUT_CHUNKY:
            return ReadChunkyRow(handle, info, hostRow, encodedRow);
        case LAYOUT_RUN_COUNTED:
            return ReadRunCountedRow(handle, info, hostRow);
        case LAYOUT_VERTICAL:
            CopyPlaneRows(*info, state, y, encodedRow);
            break;
        case LAYOUT_CONTIGUOUS:
            answer = ReadContiguousRow(handle, *info, state, y, encodedRow);
            break;
        default:
            answer = ReadEncodedRow(handle, *info, encodedRow);
    }
    if (answer != RESULT_OK) return answer;
    return DeliverPictureRow(info, state, y, hostRow, encodedRow);
}
