// The palette and bitmap operations, exported alike by every variant of the kernel.
#include "host/kernel.h"
#include "host/kernel_core.h"
#include "host/os_files.h"

extern "C" {

HostPalette KernelDefaultPalette(int32_t bitsPerPixel) {
    return kernel_core::DefaultPalette(bitsPerPixel);
}

HostPalette KernelCreatePalette(const uint8_t* entries, uint32_t count) {
    return kernel_core::CreatePalette(entries, count);
}

int32_t KernelGetPaletteEntries(HostPalette palette, uint32_t first, uint32_t count,
                                uint8_t* entries) {
    return kernel_core::GetPaletteEntries(palette, first, count, entries);
}

// The first argument is reserved by the host's interface and has no meaning.
int32_t KernelChangeColorOrder(int32_t /*reserved*/, HostBitmap* bitmap, int32_t order) {
    return kernel_core::ChangeColorOrder(bitmap, order);
}

uint32_t KernelPaletteSize(HostPalette palette) { return kernel_core::PaletteSize(palette); }

void KernelFreePalette(HostPalette palette) { kernel_core::FreePalette(palette); }

int32_t KernelLastError(void) { return os_files::OsLastError(); }

}  // extern "C"
