// The host records of the C interface (ilbm-filter/host/host_records.h, which hosts
// include) with what the module and the kernel add in C++: the checks that every field
// sits at its host offset, and helpers for packed fields and colour tables.
#pragma once

#include <ilbm-filter/host/host_records.h>

#include <cstddef>
#include <cstdint>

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
