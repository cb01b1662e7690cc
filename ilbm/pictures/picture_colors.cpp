// A picture's palette: the ILBM side's colour map (EHB halves as the display
// makes them), or the colours of a CMYK chunk; a page whose rows are built
// from its colours keeps them.
#include <algorithm>
#include <memory>
#include <utility>

#include "frame/protocol/new_array.h"
#include "frame/protocol/result_codes.h"
#include "host/kernel.h"
#include "ilbm/pictures/picture_state.h"
#include "ilbm/read/read_messages.h"

namespace {

using ByteArray = std::unique_ptr<uint8_t[]>;

constexpr uint32_t CMYK_ENTRY_BYTES = 4;
constexpr uint32_t FULL = 255;

// Inks subtract: each of cyan, magenta and yellow, and black over all three;
// the light left is rounded up, as ilbmtoppm rounds it.
uint8_t InkedChannel(uint32_t ink, uint32_t black) {
    return uint8_t(((FULL - ink) * (FULL - black) + FULL - 1) / FULL);
}

int32_t UseCmykColors(int32_t handle, const PictureReadState& state, HostPalette* palette) {
    const uint32_t planes = uint32_t(BmhdPlanes(state.ilbm));
    const uint32_t count = std::min(state.cmyk.size / CMYK_ENTRY_BYTES, 1u << planes);
    ByteArray raw = NewArray<uint8_t>(int64_t(count) * CMYK_ENTRY_BYTES);
    ByteArray entries = NewArray<uint8_t>(int64_t(count) * HOST_COLOR_ENTRY_BYTES);
    if (!raw || !entries) return RESULT_NO_MEMORY;
    if (KernelSeek(handle, state.cmyk.offset, KERNEL_SEEK_START) != state.cmyk.offset) {
        return RESULT_READ_FAILED;
    }
    const int64_t rawBytes = int64_t(count) * CMYK_ENTRY_BYTES;
    if (rawBytes > 0 && KernelRead(handle, raw.get(), uint32_t(rawBytes)) != rawBytes) {
        return RESULT_READ_FAILED;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* cmyk = raw.get() + size_t(i) * CMYK_ENTRY_BYTES;
        uint8_t* entry = entries.get() + size_t(i) * HOST_COLOR_ENTRY_BYTES;
        entry[0] = InkedChannel(cmyk[2], cmyk[3]);
        entry[1] = InkedChannel(cmyk[1], cmyk[3]);
        entry[2] = InkedChannel(cmyk[0], cmyk[3]);
        entry[3] = 0;
    }
    *palette = KernelCreatePalette(entries.get(), count);
    return RESULT_OK;
}

bool UsesCmyk(const PictureReadState& state, const FormatInfo& info) {
    return state.cmyk.offset != 0 && state.ilbm.cmapOffset == 0 &&
           info.colorKind == COLOR_KIND_PLANES && state.ilbmColorKind != COLOR_KIND_PLANES;
}

// The rows of a page with line colours or a mask are made from its colours.
int32_t KeepColors(PictureReadState& state, HostPalette palette) {
    ByteArray colors = NewArray<uint8_t>(PALETTE_BYTES);
    if (!colors) return RESULT_NO_MEMORY;
    // Entries the palette does not have stay black.
    KernelGetPaletteEntries(palette, 0, PALETTE_ENTRIES, colors.get());
    delete[] state.colors;
    state.colors = colors.release();
    return RESULT_OK;
}

}  // namespace

int32_t ReadPictureColors(int32_t handle, FormatInfo* info, HostPalette* palette) {
    PictureReadState& state = PictureState(*info);
    int32_t answer = RESULT_OK;
    if (UsesCmyk(state, *info)) {
        answer = UseCmykColors(handle, state, palette);
    } else {
        // The ILBM side chooses between the colour map and the grey ramp by its own kind.
        FormatInfo asRead = *info;
        asRead.colorKind = state.ilbmColorKind;
        answer = ReadColorMap(handle, &asRead, palette);
    }
    if (answer != RESULT_OK || state.delivery == DELIVER_AS_ILBM || state.ilbm.ham != 0) {
        return answer;
    }
    return KeepColors(state, *palette);
}
