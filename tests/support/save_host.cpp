/*
 * Keeps an image in packed rows and plays the host's side of a save. Request wires the callbacks
 * to this object; BeginFetch then allocates the strip buffer and hands it out with the colour
 * table, FetchRows copies bitmap rows into that buffer, and EndFetch notes which pointers came
 * back. FetchRows relies on the row size and buffer that BeginFetch set. Each callback reaches its
 * host through the bitmap pointer and records its arguments in calls, which accumulates over
 * saves.
 */
#include "tests/support/save_host.h"

#include <algorithm>
#include <cstring>

namespace test {

namespace {

// The table has this size at every depth, so SetColor and Color need an index below 256.
constexpr uint32_t TABLE_ENTRIES = 256;

int64_t RowBytes(int32_t bitsPerPixel, int32_t width) {
    // Rows are padded to whole 32-bit words: 3 bits × 15 pixels is 45 bits, two words, 8 bytes.
    // The 64-bit product keeps large widths from overflowing.
    return ((int64_t(bitsPerPixel) * width + 31) / 32) * 4;
}

}  // namespace

SaveHost::SaveHost(int32_t width, int32_t height, int32_t bitsPerPixel)
    : colorTable(HOST_COLOR_TABLE_HEADER_BYTES + HOST_COLOR_ENTRY_BYTES * TABLE_ENTRIES, 0) {
    // A negative width or height counts as 0 here, giving an empty pixel buffer, while the bitmap
    // fields below keep the values as given.
    const int64_t stride = std::max<int64_t>(RowBytes(bitsPerPixel, width), 0);
    pixels.assign(size_t(stride * std::max(height, 0)), 0);
    // HostOf casts a bitmap pointer to the struct that starts with it, so the callbacks work only
    // with this host's own bitmap, not with a copy.
    hosted_.host = this;
    bitmap.structSize = int32_t(sizeof(HostBitmap));
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bitsPerPixel = bitsPerPixel;
    bitmap.bytesPerLine = int32_t(stride);
    bitmap.pixels = pixels.data();
    const uint32_t header[2] = {uint32_t(colorTable.size()), TABLE_ENTRIES};
    std::memcpy(colorTable.data(), header, sizeof header);
}

void SaveHost::SetPixel(int32_t x, int32_t y, uint32_t value) {
    const int bits = bitmap.bitsPerPixel;
    uint8_t* row = pixels.data() + size_t(y) * size_t(Stride());
    // Bits go from the value's highest to its lowest: at 4 bits, x = 1 and value 0xA set masks
    // 0x08 and 0x02 of the row's first byte. Zero bits are cleared too, so a pixel can be
    // overwritten.
    for (int k = 0; k < bits; ++k) {
        const int64_t position = int64_t(x) * bits + k;
        const uint8_t mask = uint8_t(0x80u >> (position % 8));
        if ((value >> (bits - 1 - k)) & 1u) {
            row[position / 8] |= mask;
        } else {
            row[position / 8] &= uint8_t(~mask);
        }
    }
}

uint32_t SaveHost::Pixel(int32_t x, int32_t y) const {
    const int bits = bitmap.bitsPerPixel;
    const uint8_t* row = pixels.data() + size_t(y) * size_t(Stride());
    uint32_t value = 0;
    for (int k = 0; k < bits; ++k) {
        const int64_t position = int64_t(x) * bits + k;
        value = (value << 1) | ((row[position / 8] >> (7 - position % 8)) & 1u);
    }
    return value;
}

void SaveHost::SetColor(uint32_t index, uint32_t rgb) {
    uint8_t* entry =
        colorTable.data() + HOST_COLOR_TABLE_HEADER_BYTES + HOST_COLOR_ENTRY_BYTES * index;
    // 0x102030 is stored as the bytes 30 20 10 00.
    entry[0] = uint8_t(rgb);
    entry[1] = uint8_t(rgb >> 8);
    entry[2] = uint8_t(rgb >> 16);
    entry[3] = 0;
}

uint32_t SaveHost::Color(uint32_t index) const {
    const uint8_t* entry =
        colorTable.data() + HOST_COLOR_TABLE_HEADER_BYTES + HOST_COLOR_ENTRY_BYTES * index;
    return (uint32_t(entry[2]) << 16) | (uint32_t(entry[1]) << 8) | entry[0];
}

SaveRequest SaveHost::Request(const char* fileName, int32_t format) {
    SaveRequest request{};
    request.fileName = fileName;
    request.bitmap = &bitmap;
    request.bitsPerPixel = bitmap.bitsPerPixel;
    request.format = format;
    request.fetchParam1 = this;
    request.fetchParam2 = reinterpret_cast<void*>(FETCH_PARAM2);
    request.beginFetch = BeginFetch;
    request.endFetch = EndFetch;
    request.fetchRows = FetchRows;
    return request;
}

int32_t SaveHost::BeginFetch(HostBitmap* bitmap, void** fetchHandle, int32_t bitsPerPixel,
                             uint32_t* flags, uint8_t** rowBuffer, int32_t rowsPerStrip,
                             void* fetchParam1, void* fetchParam2, HostColorTable** colorTable) {
    SaveHost& host = *HostOf(bitmap);
    ++host.calls.begin;
    host.calls.bitsPerPixel = bitsPerPixel;
    host.calls.flagsAtBegin = *flags;
    host.calls.rowsPerStrip = rowsPerStrip;
    // Combined with &=, so one wrong argument in any call leaves the flag false for good.
    host.calls.paramsPassed &= fetchParam1 == &host &&
                               fetchParam2 == reinterpret_cast<void*>(FETCH_PARAM2);
    if (host.beginAnswer != 1) return host.beginAnswer;
    // The buffer is sized for the depth asked for, which may differ from the bitmap's.
    host.rowBytes_ = int32_t(RowBytes(bitsPerPixel, bitmap->width));
    host.rowBuffer_.assign(size_t(host.rowBytes_) * size_t(std::max(rowsPerStrip, 1)), 0);
    *fetchHandle = &host;
    *rowBuffer = host.rowBuffer_.data();
    *colorTable = reinterpret_cast<HostColorTable*>(host.colorTable.data());
    return 1;
}

int32_t SaveHost::FetchRows(HostBitmap* bitmap, void* fetchHandle, uint8_t* rowBuffer,
                            int32_t firstRow, int32_t rowsPerStrip, uint32_t /*flags*/,
                            void* fetchParam1, void* fetchParam2, HostColorTable* colorTable) {
    SaveHost& host = *HostOf(bitmap);
    ++host.calls.fetch;
    host.calls.firstRows.push_back(firstRow);
    host.calls.colorOrders.push_back(bitmap->colorOrder);
    const auto* table = reinterpret_cast<HostColorTable*>(host.colorTable.data());
    host.calls.paramsPassed &= fetchParam1 == &host && fetchHandle == &host &&
                               rowBuffer == host.rowBuffer_.data() && colorTable == table &&
                               fetchParam2 == reinterpret_cast<void*>(FETCH_PARAM2);
    if (firstRow == host.failRow) return host.fetchAnswer;
    // Rows are copied as raw bytes without converting the depth; the shorter of the two row
    // lengths keeps the copy inside both buffers.
    const size_t copied = size_t(std::min(host.rowBytes_, bitmap->bytesPerLine));
    // Rows without bytes can mean null buffer pointers, which memcpy must not be given even for a
    // length of 0.
    if (copied == 0) return 1;
    // The last strip may be short: with 10 rows in strips of 4, the one from row 8 copies two rows
    // and leaves the rest of the buffer as it was.
    for (int32_t i = 0; i < rowsPerStrip && firstRow + i < bitmap->height; ++i) {
        std::memcpy(rowBuffer + size_t(i) * size_t(host.rowBytes_),
                    bitmap->pixels + size_t(firstRow + i) * size_t(bitmap->bytesPerLine), copied);
    }
    return 1;
}

int32_t SaveHost::EndFetch(HostBitmap* bitmap, void** fetchHandle, uint32_t* /*flags*/,
                           uint8_t** rowBuffer, HostColorTable** colorTable) {
    SaveHost& host = *HostOf(bitmap);
    ++host.calls.end;
    const auto* table = reinterpret_cast<HostColorTable*>(host.colorTable.data());
    // Both flags describe the latest call only, and both stay false when just some of the pointers
    // are null or changed.
    host.calls.endSawNone =
        *fetchHandle == nullptr && *rowBuffer == nullptr && *colorTable == nullptr;
    host.calls.endSawOwn =
        *fetchHandle == &host && *rowBuffer == host.rowBuffer_.data() && *colorTable == table;
    return 1;
}

}  // namespace test
