// The host's kernel library: the only door to files, palettes and bitmaps.
// The module links against it; a host may provide its own with the same symbols.
// The function declarations are plain C, for hosts written in C.
#pragma once

#include "host/host_records.h"

#if defined(_WIN32)
#  if defined(PXKERNEL_BUILD)
#    define PXKERNEL_API __declspec(dllexport)
#  else
#    define PXKERNEL_API __declspec(dllimport)
#  endif
#else
#  define PXKERNEL_API __attribute__((visibility("default")))
#endif

#if defined(__cplusplus)
// KernelOpen flags and permissions, as the host's open call defines them.
inline constexpr int32_t KERNEL_OPEN_READ_ONLY = 0x0000;
inline constexpr int32_t KERNEL_OPEN_READ_WRITE = 0x0002;
inline constexpr int32_t KERNEL_OPEN_CREATE = 0x0100;
inline constexpr int32_t KERNEL_OPEN_TRUNCATE = 0x0200;
inline constexpr int32_t KERNEL_OPEN_BINARY = 0x8000;
inline constexpr int32_t KERNEL_PERMISSION_READ = 0x100;
inline constexpr int32_t KERNEL_PERMISSION_WRITE = 0x80;

inline constexpr int32_t KERNEL_SEEK_START = 0;
inline constexpr int32_t KERNEL_SEEK_CURRENT = 1;
inline constexpr int32_t KERNEL_SEEK_END = 2;

inline constexpr int32_t KERNEL_COLOR_ORDER_BGR = 0;
inline constexpr int32_t KERNEL_COLOR_ORDER_RGB = 1;

extern "C" {
#endif

PXKERNEL_API int32_t KernelOpen(const char* fileName, int32_t flags, int32_t permission);
PXKERNEL_API int32_t KernelClose(int32_t handle);
PXKERNEL_API int32_t KernelRead(int32_t handle, void* buffer, uint32_t count);
PXKERNEL_API int32_t KernelWrite(int32_t handle, const void* buffer, uint32_t count);
PXKERNEL_API int32_t KernelSeek(int32_t handle, int32_t offset, int32_t origin);
PXKERNEL_API HostPalette KernelDefaultPalette(int32_t bitsPerPixel);
PXKERNEL_API HostPalette KernelCreatePalette(const uint8_t* entries, uint32_t count);
PXKERNEL_API int32_t KernelGetPaletteEntries(HostPalette palette, uint32_t first, uint32_t count,
                                             uint8_t* entries);
PXKERNEL_API int32_t KernelChangeColorOrder(int32_t reserved, HostBitmap* bitmap, int32_t order);

// For hosts; the module does not call these.
PXKERNEL_API uint32_t KernelPaletteSize(HostPalette palette);
PXKERNEL_API void KernelFreePalette(HostPalette palette);
// The operating system's error number (errno) of the calling thread's last failed file
// call (open, read, write, seek, close, end of file), 0 when none has failed; a
// successful call leaves it alone.
PXKERNEL_API int32_t KernelLastError(void);

#if defined(__cplusplus)
}  // extern "C"
#endif
