// STUB: the fault-injecting kernel, to be replaced.
#include "host/kernel.h"
extern "C" {
int32_t KernelOpen(const char*, int32_t, int32_t) { return -1; }
int32_t KernelClose(int32_t) { return -1; }
int32_t KernelRead(int32_t, void*, uint32_t) { return -1; }
int32_t KernelWrite(int32_t, const void*, uint32_t) { return -1; }
int32_t KernelSeek(int32_t, int32_t, int32_t) { return -1; }
HostPalette KernelDefaultPalette(int32_t) { return nullptr; }
HostPalette KernelCreatePalette(const uint8_t*, uint32_t) { return nullptr; }
int32_t KernelGetPaletteEntries(HostPalette, uint32_t, uint32_t, uint8_t*) { return 0; }
int32_t KernelChangeColorOrder(int32_t, HostBitmap*, int32_t) { return -1; }
uint32_t KernelPaletteSize(HostPalette) { return 0; }
void KernelFreePalette(HostPalette) {}
}
