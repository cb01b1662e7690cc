// The kernel's operations, shared by every exported variant of the library.
// The exported Kernel* functions forward to these.
#pragma once

#include <cstdint>

#include "host/host_records.h"

namespace kernel_core {

int32_t FileOpen(const char* fileName, int32_t flags, int32_t permission);
int32_t FileClose(int32_t handle);
int32_t FileRead(int32_t handle, void* buffer, uint32_t count);
int32_t FileWrite(int32_t handle, const void* buffer, uint32_t count);
int32_t FileSeek(int32_t handle, int32_t offset, int32_t origin);

HostPalette DefaultPalette(int32_t bitsPerPixel);
HostPalette CreatePalette(const uint8_t* entries, uint32_t count);
int32_t GetPaletteEntries(HostPalette palette, uint32_t first, uint32_t count, uint8_t* entries);
uint32_t PaletteSize(HostPalette palette);
void FreePalette(HostPalette palette);

int32_t ChangeColorOrder(HostBitmap* bitmap, int32_t order);

}  // namespace kernel_core
