/* The host's kernel library (libpxkernel, PXKERNEL.DLL): the module's only door to
 * files, palettes and bitmaps, and the calls a host makes around the module. The module
 * links against it; a host may provide its own with the same symbols. */
#ifndef ILBM_FILTER_KERNEL_H
#define ILBM_FILTER_KERNEL_H

#include <ilbm-filter/host/host_records.h>

#if defined(_WIN32)
#if defined(PXKERNEL_BUILD)
#define PXKERNEL_API __declspec(dllexport)
#else
#define PXKERNEL_API __declspec(dllimport)
#endif
#else
#define PXKERNEL_API __attribute__((visibility("default")))
#endif

/* KernelOpen flags and permissions, as the host's open call defines them. The module
 * loads with BINARY (read only) and READ; it creates with BINARY | CREATE | TRUNCATE |
 * READ_WRITE and edits with BINARY | READ_WRITE, both with WRITE. */
#define KERNEL_OPEN_READ_ONLY 0x0000
#define KERNEL_OPEN_READ_WRITE 0x0002
#define KERNEL_OPEN_CREATE 0x0100
#define KERNEL_OPEN_TRUNCATE 0x0200
#define KERNEL_OPEN_BINARY 0x8000
#define KERNEL_PERMISSION_READ 0x100
#define KERNEL_PERMISSION_WRITE 0x80

/* KernelSeek origins. */
#define KERNEL_SEEK_START 0
#define KERNEL_SEEK_CURRENT 1
#define KERNEL_SEEK_END 2

/* HostBitmap.colorOrder: the byte order of a 24-bit pixel. */
#define KERNEL_COLOR_ORDER_BGR 0
#define KERNEL_COLOR_ORDER_RGB 1

#if defined(__cplusplus)
extern "C" {
#endif

/* A handle, 0 or more, or -1. */
PXKERNEL_API int32_t HOST_CALL KernelOpen(const char* fileName, int32_t flags,
                                          int32_t permission);
/* 0, or -1 for a handle that is not open. */
PXKERNEL_API int32_t HOST_CALL KernelClose(int32_t handle);
/* The bytes read, 0 at the end of the file, -1 on error. */
PXKERNEL_API int32_t HOST_CALL KernelRead(int32_t handle, void* buffer, uint32_t count);
/* The bytes written or -1; a count of 0 sets the end of the file at the position. */
PXKERNEL_API int32_t HOST_CALL KernelWrite(int32_t handle, const void* buffer, uint32_t count);
/* The new position, or -1. */
PXKERNEL_API int32_t HOST_CALL KernelSeek(int32_t handle, int32_t offset, int32_t origin);
/* Palettes: entries of 4 bytes (blue, green, red, 0). The default palette of 1 to 8 bits
 * is a grey ramp of 2^bits entries. */
PXKERNEL_API HostPalette HOST_CALL KernelDefaultPalette(int32_t bitsPerPixel);
PXKERNEL_API HostPalette HOST_CALL KernelCreatePalette(const uint8_t* entries, uint32_t count);
/* Copies the entries that exist in the range and answers how many. */
PXKERNEL_API int32_t HOST_CALL KernelGetPaletteEntries(HostPalette palette, uint32_t first,
                                                       uint32_t count, uint8_t* entries);
/* Rearranges a 24-bit bitmap's pixels to the order and sets colorOrder; 1, or -1. */
PXKERNEL_API int32_t HOST_CALL KernelChangeColorOrder(int32_t reserved, HostBitmap* bitmap,
                                                      int32_t order);

/* For hosts; the module does not call these. */
PXKERNEL_API uint32_t HOST_CALL KernelPaletteSize(HostPalette palette);
PXKERNEL_API void HOST_CALL KernelFreePalette(HostPalette palette);
/* The operating system's error number (errno) of the calling thread's last failed file
 * call (open, read, write, seek, close, end of file), 0 when none has failed; a
 * successful call leaves it alone. */
PXKERNEL_API int32_t HOST_CALL KernelLastError(void);

#if defined(__cplusplus)
} /* extern "C" */
#endif

#endif /* ILBM_FILTER_KERNEL_H */
