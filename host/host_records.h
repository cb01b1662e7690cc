// Records exchanged between a host, the filter module and the kernel.
// The layouts are the host's: packed, with every field at the host's byte
// offset. On a 64-bit build each pointer field is 8 bytes wide and every
// field after it moves down by 4 bytes; reserved gaps keep their byte counts.
// The records themselves are plain C, for hosts written in C; the helpers after
// them are C++.
#pragma once

#if defined(__cplusplus)
#include <cstddef>
#include <cstdint>
extern "C" {
#else
#include <stddef.h>
#include <stdint.h>
#endif

typedef struct HostPaletteRecord* HostPalette;  // made and owned by the kernel

typedef struct HostFileInfo HostFileInfo;
typedef struct InfoRequest InfoRequest;
typedef struct HostBitmap HostBitmap;
typedef struct LoadRequest LoadRequest;
typedef struct SaveRequest SaveRequest;
typedef struct DeleteRequest DeleteRequest;
typedef struct HostColorTable HostColorTable;

typedef int32_t (*RowCallback)(void* callbackContext, HostBitmap* bitmap, uint8_t* strip,
                               uint32_t flags, int32_t firstRow, int32_t rowCount,
                               void* callbackExtra);
typedef int32_t (*BeginFetchCallback)(HostBitmap* bitmap, void** fetchHandle,
                                      int32_t bitsPerPixel, uint32_t* flags,
                                      uint8_t** rowBuffer, int32_t rowsPerStrip,
                                      void* fetchParam1, void* fetchParam2,
                                      HostColorTable** colorTable);
typedef int32_t (*FetchRowsCallback)(HostBitmap* bitmap, void* fetchHandle, uint8_t* rowBuffer,
                                     int32_t firstRow, int32_t rowsPerStrip, uint32_t flags,
                                     void* fetchParam1, void* fetchParam2,
                                     HostColorTable* colorTable);
typedef int32_t (*EndFetchCallback)(HostBitmap* bitmap, void** fetchHandle, uint32_t* flags,
                                    uint8_t** rowBuffer, HostColorTable** colorTable);

// Packed so that no field moves, yet 4-byte aligned like the host's own records,
// so the integer fields a host is handed the address of are aligned.
#if defined(__cplusplus)
#define HOST_RECORD alignas(4)
#else
#define HOST_RECORD __attribute__((aligned(4)))
#endif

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

// Eight bytes of header, then 4-byte entries (blue, green, red, unused), one per
// palette index from 0. The module reads only the entries.
struct HOST_RECORD HostColorTable {
    uint32_t structSize;
    uint32_t entryCount;
};

#pragma pack(pop)

#if defined(__cplusplus)
}  // extern "C"

// Values of the host records' fields.
inline constexpr int32_t FORMAT_ILBM = 111;
inline constexpr int32_t FORMAT_ILBM_CAT = 112;
inline constexpr uint32_t SAVE_PAGE_REPLACE = 0x400;
inline constexpr uint32_t SAVE_PAGE_INSERT = 0x800;
inline constexpr uint32_t SAVE_FLAG_NO_PLACEMENT = 0x4;
inline constexpr uint32_t SAVE_FLAG_24_BITS = 0x1000;

inline constexpr uint32_t ROW_FLAGS_ALWAYS = 0x1 | 0x2;
inline constexpr uint32_t ROW_FLAG_FIRST = 0x4;
inline constexpr uint32_t ROW_FLAG_LAST = 0x8;

inline constexpr size_t HOST_COLOR_TABLE_HEADER_BYTES = 8;
inline constexpr size_t HOST_COLOR_ENTRY_BYTES = 4;

// The entries that follow a colour table's header.
inline uint8_t* HostColorTableEntries(HostColorTable* table) {
    return reinterpret_cast<uint8_t*>(table) + HOST_COLOR_TABLE_HEADER_BYTES;
}
inline const uint8_t* HostColorTableEntries(const HostColorTable* table) {
    return reinterpret_cast<const uint8_t*>(table) + HOST_COLOR_TABLE_HEADER_BYTES;
}

// The address of a field of a packed record as an ordinary pointer; the host
// records keep their integer fields 4-byte aligned within a 4-byte aligned record.
template <typename Field, typename Record>
Field* PackedFieldAddress(Record* record, size_t offset) {
    return reinterpret_cast<Field*>(reinterpret_cast<char*>(record) + offset);
}

namespace host_layout {

// x86-64 offset of a field: its i386 offset plus 4 for each pointer field before it.
constexpr size_t Offset(size_t i386Offset, size_t pointersBefore) {
    return i386Offset + (sizeof(void*) - 4) * pointersBefore;
}

}  // namespace host_layout

#define HOST_OFFSET(record, field, i386, pointersBefore) \
    static_assert(offsetof(record, field) == host_layout::Offset(i386, pointersBefore), \
                  #record "." #field " is not at its host offset")
#define HOST_SIZE(record, i386, pointers) \
    static_assert(sizeof(record) == host_layout::Offset(i386, pointers), \
                  #record " does not have its host size")

HOST_OFFSET(InfoRequest, handle, 0x04, 0);
HOST_OFFSET(InfoRequest, fileInfo, 0x08, 0);
HOST_OFFSET(InfoRequest, pageNumber, 0x20, 1);
HOST_SIZE(InfoRequest, 0x40, 1);

HOST_OFFSET(HostFileInfo, format, 0x00, 0);
HOST_OFFSET(HostFileInfo, width, 0x14, 0);
HOST_OFFSET(HostFileInfo, height, 0x18, 0);
HOST_OFFSET(HostFileInfo, bitsPerPixel, 0x1c, 0);
HOST_OFFSET(HostFileInfo, imageSize, 0x24, 0);
HOST_OFFSET(HostFileInfo, compressionName, 0x28, 0);
HOST_OFFSET(HostFileInfo, colorOrder, 0x3c, 0);
HOST_OFFSET(HostFileInfo, colorKind, 0x40, 0);
HOST_OFFSET(HostFileInfo, pageNumber, 0x44, 0);
HOST_OFFSET(HostFileInfo, pageCount, 0x48, 0);
HOST_SIZE(HostFileInfo, 0x80, 0);

HOST_OFFSET(LoadRequest, fileName, 0x00, 0);
HOST_OFFSET(LoadRequest, bitmap, 0x04, 1);
HOST_OFFSET(LoadRequest, rowCallback, 0x08, 2);
HOST_OFFSET(LoadRequest, callbackExtra, 0x0c, 3);
HOST_OFFSET(LoadRequest, pageNumber, 0x24, 4);
HOST_OFFSET(LoadRequest, callbackContext, 0x5c, 4);
HOST_SIZE(LoadRequest, 0x80, 5);

HOST_OFFSET(HostBitmap, structSize, 0x00, 0);
HOST_OFFSET(HostBitmap, width, 0x08, 0);
HOST_OFFSET(HostBitmap, height, 0x0c, 0);
HOST_OFFSET(HostBitmap, bitsPerPixel, 0x10, 0);
HOST_OFFSET(HostBitmap, bytesPerLine, 0x14, 0);
HOST_OFFSET(HostBitmap, pixels, 0x18, 0);
HOST_OFFSET(HostBitmap, palette, 0x28, 1);
HOST_OFFSET(HostBitmap, colorOrder, 0x2c, 2);
HOST_OFFSET(HostBitmap, colorKind, 0x30, 2);
HOST_SIZE(HostBitmap, 0x40, 2);

HOST_OFFSET(SaveRequest, fileName, 0x000, 0);
HOST_OFFSET(SaveRequest, bitmap, 0x004, 1);
HOST_OFFSET(SaveRequest, bitsPerPixel, 0x008, 2);
HOST_OFFSET(SaveRequest, format, 0x00c, 2);
HOST_OFFSET(SaveRequest, flags, 0x010, 2);
HOST_OFFSET(SaveRequest, fetchParam1, 0x014, 2);
HOST_OFFSET(SaveRequest, fetchParam2, 0x018, 3);
HOST_OFFSET(SaveRequest, pageFlags, 0x038, 4);
HOST_OFFSET(SaveRequest, pageNumber, 0x040, 4);
HOST_OFFSET(SaveRequest, beginFetch, 0x593, 4);
HOST_OFFSET(SaveRequest, endFetch, 0x597, 5);
HOST_OFFSET(SaveRequest, fetchRows, 0x59b, 6);
HOST_SIZE(SaveRequest, 0x600, 7);

HOST_OFFSET(DeleteRequest, fileName, 0x00, 0);
HOST_OFFSET(DeleteRequest, pageNumber, 0x04, 1);
HOST_SIZE(DeleteRequest, 0x08, 1);

static_assert(sizeof(HostColorTable) == HOST_COLOR_TABLE_HEADER_BYTES);
static_assert(alignof(SaveRequest) == 4 && alignof(HostBitmap) == 4);

#undef HOST_OFFSET
#undef HOST_SIZE
#endif  // __cplusplus
