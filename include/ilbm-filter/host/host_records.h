/* Records exchanged between a host, the filter module and the kernel, in C for hosts
 * written in C or C++ (C99 or later, any C++).
 *
 * The layouts are the host's: packed, with every field at the host's byte offset. On a
 * 64-bit build each pointer field is 8 bytes wide and every field after it moves down by
 * 4 bytes; reserved gaps keep their byte counts. Reserved bytes are zero: clear a record
 * before filling it in. docs/host-api.md gives the contract around them. */
#ifndef ILBM_FILTER_HOST_RECORDS_H
#define ILBM_FILTER_HOST_RECORDS_H

#include <stddef.h>
#include <stdint.h>

/* The calling convention of every call between host, module and kernel: the C default
 * (cdecl on Windows), whatever default the host itself is compiled with. */
#if defined(_WIN32)
#define HOST_CALL __cdecl
#else
#define HOST_CALL
#endif

/* Packed so that no field moves, yet 4-byte aligned like the host's own records, so the
 * integer fields a host is handed the address of are aligned. */
#if defined(_MSC_VER)
#define HOST_RECORD __declspec(align(4))
#else
#define HOST_RECORD __attribute__((aligned(4)))
#endif

#if defined(__cplusplus)
extern "C" {
#endif

typedef struct HostPaletteRecord* HostPalette; /* made by the kernel, then the host's */

typedef struct HostFileInfo HostFileInfo;
typedef struct InfoRequest InfoRequest;
typedef struct HostBitmap HostBitmap;
typedef struct LoadRequest LoadRequest;
typedef struct SaveRequest SaveRequest;
typedef struct DeleteRequest DeleteRequest;
typedef struct HostColorTable HostColorTable;

/* The host's callbacks, called by the module on the calling thread. */
typedef int32_t(HOST_CALL* RowCallback)(void* callbackContext, HostBitmap* bitmap,
                                        uint8_t* strip, uint32_t flags, int32_t firstRow,
                                        int32_t rowCount, void* callbackExtra);
typedef int32_t(HOST_CALL* BeginFetchCallback)(HostBitmap* bitmap, void** fetchHandle,
                                               int32_t bitsPerPixel, uint32_t* flags,
                                               uint8_t** rowBuffer, int32_t rowsPerStrip,
                                               void* fetchParam1, void* fetchParam2,
                                               HostColorTable** colorTable);
typedef int32_t(HOST_CALL* FetchRowsCallback)(HostBitmap* bitmap, void* fetchHandle,
                                              uint8_t* rowBuffer, int32_t firstRow,
                                              int32_t rowsPerStrip, uint32_t flags,
                                              void* fetchParam1, void* fetchParam2,
                                              HostColorTable* colorTable);
typedef int32_t(HOST_CALL* EndFetchCallback)(HostBitmap* bitmap, void** fetchHandle,
                                             uint32_t* flags, uint8_t** rowBuffer,
                                             HostColorTable** colorTable);

#pragma pack(push, 1)

struct HOST_RECORD HostFileInfo {
    int32_t format;
    uint8_t reserved04[16];
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    uint8_t reserved20[4];
    uint32_t imageSize;
    char compressionName[20];
    int32_t colorOrder;
    int32_t colorKind;
    uint32_t pageNumber;
    int32_t pageCount;
    uint8_t reserved4c[52];
};

struct HOST_RECORD InfoRequest {
    uint8_t reserved00[4];
    int32_t handle;
    HostFileInfo* fileInfo;
    uint8_t reserved0c[20];
    uint32_t pageNumber;
    uint8_t reserved24[28];
};

struct HOST_RECORD HostBitmap {
    int32_t structSize;
    uint8_t reserved04[4];
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t bytesPerLine;
    uint8_t* pixels;
    uint8_t reserved1c[12];
    HostPalette palette;
    int32_t colorOrder;
    int32_t colorKind;
    uint8_t reserved34[12];
};

struct HOST_RECORD LoadRequest {
    const char* fileName;
    HostBitmap* bitmap;
    RowCallback rowCallback;
    void* callbackExtra;
    uint8_t reserved10[20];
    uint32_t pageNumber;
    uint8_t reserved28[52];
    void* callbackContext;
    uint8_t reserved60[32];
};

struct HOST_RECORD SaveRequest {
    const char* fileName;
    HostBitmap* bitmap;
    int32_t bitsPerPixel;
    int32_t format;
    uint32_t flags;
    void* fetchParam1;
    void* fetchParam2;
    uint8_t reserved1c[28];
    uint32_t pageFlags;
    uint8_t reserved3c[4];
    int32_t pageNumber;
    uint8_t reserved44[0x593 - 0x44];
    BeginFetchCallback beginFetch;
    EndFetchCallback endFetch;
    FetchRowsCallback fetchRows;
    uint8_t reserved59f[0x600 - 0x59f];
};

struct HOST_RECORD DeleteRequest {
    const char* fileName;
    int32_t pageNumber;
};

/* Eight bytes of header, then 4-byte entries (blue, green, red, unused), one per
 * palette index from 0. The module reads only the entries. */
struct HOST_RECORD HostColorTable {
    uint32_t structSize;
    uint32_t entryCount;
};

#pragma pack(pop)

#if defined(__cplusplus)
} /* extern "C" */
#endif

/* HostFileInfo.format and SaveRequest.format: a single-image file (FORM ILBM) and a
 * multi-page file (CAT of FORM ILBM pages). */
#define FORMAT_ILBM 111
#define FORMAT_ILBM_CAT 112

/* SaveRequest.pageFlags: put the new page in place of, or in front of, page pageNumber. */
#define SAVE_PAGE_REPLACE 0x400u
#define SAVE_PAGE_INSERT 0x800u
/* SaveRequest.flags: no placement (the page stays last); the module sets 0x1000 when it
 * writes 24 planes. */
#define SAVE_FLAG_NO_PLACEMENT 0x4u
#define SAVE_FLAG_24_BITS 0x1000u

/* The row callback's flags: always 0x1 | 0x2, with 0x4 on the first strip and 0x8 on the
 * last. */
#define ROW_FLAGS_ALWAYS 0x3u
#define ROW_FLAG_FIRST 0x4u
#define ROW_FLAG_LAST 0x8u

/* A colour table's header, and each of its entries. */
#define HOST_COLOR_TABLE_HEADER_BYTES 8u
#define HOST_COLOR_ENTRY_BYTES 4u

#endif /* ILBM_FILTER_HOST_RECORDS_H */
