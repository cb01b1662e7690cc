// Palettes: arrays of 4-byte entries (blue, green, red, 0), made and owned by the kernel.
#include "host/kernel_core.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "host/host_records.h"

struct HostPaletteRecord {
    uint32_t entryCount = 0;
    std::unique_ptr<uint8_t[]> entries;
};

namespace kernel_core {
namespace {

// More entries than any colour space holds is a caller's fault, not a palette.
constexpr uint32_t LARGEST_PALETTE = 1u << 24;
constexpr size_t ENTRY_BYTES = HOST_COLOR_ENTRY_BYTES;

std::unique_ptr<HostPaletteRecord> EmptyPalette(uint32_t entryCount) {
    if (entryCount > LARGEST_PALETTE) return nullptr;
    std::unique_ptr<HostPaletteRecord> palette(new (std::nothrow) HostPaletteRecord);
    if (!palette) return nullptr;
    // Never a zero-byte array, so that a palette of no entries is made like any other.
    const size_t bytes = std::max<size_t>(entryCount, 1) * ENTRY_BYTES;
    palette->entries.reset(new (std::nothrow) uint8_t[bytes]());
    if (!palette->entries) return nullptr;
    palette->entryCount = entryCount;
    return palette;
}

}  // namespace

// A grey ramp from black to white; depth 0 is a single black entry.
HostPalette DefaultPalette(int32_t bitsPerPixel) {
    if (bitsPerPixel < 0 || bitsPerPixel > 8) return nullptr;
    const uint32_t entryCount = 1u << bitsPerPixel;
    std::unique_ptr<HostPaletteRecord> palette = EmptyPalette(entryCount);
    if (!palette) return nullptr;
    for (uint32_t index = 0; entryCount > 1 && index < entryCount; ++index) {
        const auto grey = static_cast<uint8_t>(index * 255 / (entryCount - 1));
        uint8_t* entry = palette->entries.get() + index * ENTRY_BYTES;
        entry[0] = entry[1] = entry[2] = grey;
    }
    return palette.release();
}

HostPalette CreatePalette(const uint8_t* entries, uint32_t count) {
    if (entries == nullptr && count > 0) return nullptr;
    std::unique_ptr<HostPaletteRecord> palette = EmptyPalette(count);
    if (!palette) return nullptr;
    if (count > 0) std::memcpy(palette->entries.get(), entries, size_t{count} * ENTRY_BYTES);
    return palette.release();
}

int32_t GetPaletteEntries(HostPalette palette, uint32_t first, uint32_t count, uint8_t* entries) {
    if (palette == nullptr || entries == nullptr || first >= palette->entryCount) return 0;
    const uint32_t copied = std::min(count, palette->entryCount - first);
    const uint8_t* source = palette->entries.get() + size_t{first} * ENTRY_BYTES;
    std::memcpy(entries, source, size_t{copied} * ENTRY_BYTES);
    return static_cast<int32_t>(copied);
}

uint32_t PaletteSize(HostPalette palette) { return palette == nullptr ? 0 : palette->entryCount; }

void FreePalette(HostPalette palette) { delete palette; }

}  // namespace kernel_core
