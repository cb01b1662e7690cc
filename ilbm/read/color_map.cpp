#include "ilbm/read/read_messages.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "frame/protocol/new_array.h"
#include "frame/protocol/result_codes.h"
#include "host/kernel.h"
#include "ilbm/read/read_state.h"

namespace {

using ByteArray = std::unique_ptr<uint8_t[]>;

constexpr uint64_t CMAP_ENTRY_BYTES = 3;
constexpr uint64_t HALFBRITE_BASE_COLORS = 32;
constexpr uint64_t HALFBRITE_COLORS = 64;

bool IsExtraHalfbrite(const IlbmReadState& state) {
    return state.halfbrite != 0 && state.ham == 0 && BmhdPlanes(state) == HALFBRITE_PLANES;
}

// A page without a colour map takes the host's grey ramp; a HAM page copies
// the ramp as its base colours.
int32_t UseDefaultPalette(IlbmReadState& state, HostPalette* palette) {
    const int32_t planes = BmhdPlanes(state);
    // The kernel's ramps start at 1 bit; a page of 0 planes holds only pixel value 0.
    *palette = KernelDefaultPalette(planes == 0 ? 1 : planes);
    if (state.ham == 0) return RESULT_OK;
    const uint32_t colors = 1u << planes;
    ByteArray entries = NewArray<uint8_t>(int64_t(colors) * HOST_COLOR_ENTRY_BYTES);
    if (!entries) return RESULT_NO_WORK_MEMORY;
    const int32_t copied = KernelGetPaletteEntries(*palette, 0, colors, entries.get());
    uint32_t kept = copied > 0 ? uint32_t(copied) : 0;
    if (kept > colors) kept = colors;
    KeepHamPalette(state, std::move(entries), kept);
    return RESULT_OK;
}

// CMAP entries are red, green, blue; palette entries blue, green, red, 0.
void ConvertColorMap(const uint8_t* raw, uint64_t count, uint8_t* entries) {
    for (uint64_t i = 0; i < count; ++i) {
        const uint8_t* rgb = raw + i * CMAP_ENTRY_BYTES;
        uint8_t* entry = entries + i * HOST_COLOR_ENTRY_BYTES;
        entry[0] = rgb[2];
        entry[1] = rgb[1];
        entry[2] = rgb[0];
        entry[3] = 0;
    }
}

// Colours 32 to 63 of an extra-halfbrite page are colours 0 to 31 at half brightness.
void AddHalfbriteColors(uint8_t* entries) {
    for (uint64_t i = 0; i < HALFBRITE_BASE_COLORS; ++i) {
        const uint8_t* base = entries + i * HOST_COLOR_ENTRY_BYTES;
        uint8_t* half = entries + (HALFBRITE_BASE_COLORS + i) * HOST_COLOR_ENTRY_BYTES;
        for (int byte = 0; byte < 3; ++byte) half[byte] = uint8_t(base[byte] >> 1);
        half[3] = 0;
    }
}

int32_t UseColorMap(int32_t handle, IlbmReadState& state, HostPalette* palette) {
    const uint64_t rawBytes = state.cmapSize;
    const uint64_t stored = rawBytes / CMAP_ENTRY_BYTES;
    // The display halves colours 0-31 whatever the file stores from 32 on.
    const bool halfbrite =
        IsExtraHalfbrite(state) && (stored < HALFBRITE_COLORS || state.amigaDisplay != 0);
    const uint64_t colors = halfbrite ? HALFBRITE_COLORS : stored;
    // Zero-filled, so an entry the colour map does not give is black.
    ByteArray entries = NewArray<uint8_t>(int64_t(colors * HOST_COLOR_ENTRY_BYTES));
    if (!entries) return RESULT_NO_MEMORY;
    // Colours read from anywhere else would load as a wrong palette.
    if (KernelSeek(handle, state.cmapOffset, KERNEL_SEEK_START) != state.cmapOffset) {
        return RESULT_READ_FAILED;
    }
    ByteArray raw = NewArray<uint8_t>(int64_t(rawBytes));
    if (!raw) return RESULT_NO_MEMORY;
    if (rawBytes > 0 && KernelRead(handle, raw.get(), state.cmapSize) != int64_t(rawBytes)) {
        return RESULT_READ_FAILED;
    }
    if (halfbrite) {
        ConvertColorMap(raw.get(), stored < HALFBRITE_BASE_COLORS ? stored : HALFBRITE_BASE_COLORS,
                        entries.get());
        AddHalfbriteColors(entries.get());
    } else {
        ConvertColorMap(raw.get(), stored, entries.get());
    }
    *palette = KernelCreatePalette(entries.get(), uint32_t(colors));
    if (state.ham != 0) {
        KeepHamPalette(state, std::move(entries), uint32_t(stored));
    }
    return RESULT_OK;
}

}  // namespace

int32_t ReadColorMap(int32_t handle, FormatInfo* info, HostPalette* palette) {
    auto& state = *static_cast<IlbmReadState*>(info->handlerState);
    state.hamPaletteEntries = 0;
    if (info->colorKind == COLOR_KIND_DEFAULT_PALETTE) return UseDefaultPalette(state, palette);
    // Pages deeper than 8 planes carry their colours in the pixels.
    if (BmhdPlanes(state) > MAX_PALETTE_PLANES) return RESULT_OK;
    return UseColorMap(handle, state, palette);
}
