// A host for fltSave: an image held in memory and handed over through the three
// fetch callbacks, with a record of what the callbacks were given.
#pragma once

#include <cstdint>
#include <vector>

#include "host/host_records.h"

namespace test {

class SaveHost {
public:
    // width × height pixels of bitsPerPixel bits, all 0; a colour table of 256
    // black entries. bitmap.pixels points into pixels.
    SaveHost(int32_t width, int32_t height, int32_t bitsPerPixel);
    SaveHost(const SaveHost&) = delete;
    SaveHost& operator=(const SaveHost&) = delete;

    int32_t Stride() const { return bitmap.bytesPerLine; }
    // A pixel's bits as the packed row holds them, most significant first; for
    // 24 bits the value's top byte is the pixel's first byte (blue in colour order 0).
    void SetPixel(int32_t x, int32_t y, uint32_t value);
    uint32_t Pixel(int32_t x, int32_t y) const;
    // Colour-table entry index as 0xRRGGBB (stored blue, green, red, 0).
    void SetColor(uint32_t index, uint32_t rgb);
    uint32_t Color(uint32_t index) const;

    // A request over this host's callbacks; bitsPerPixel is the bitmap's. The
    // request points into the host, which must outlive it.
    SaveRequest Request(const char* fileName, int32_t format = FORMAT_ILBM);

private:
    // The bitmap with its host beside it: endFetch finds the host from the bitmap.
    struct HostedBitmap {
        HostBitmap bitmap;
        SaveHost* host;
    };
    HostedBitmap hosted_{};

public:
    HostBitmap& bitmap = hosted_.bitmap;
    std::vector<uint8_t> pixels;      // height rows of Stride() bytes
    std::vector<uint8_t> colorTable;  // the HostColorTable handed out by beginFetch

    // Answers of the callbacks. fetchRows answers fetchAnswer for the strip that
    // starts at row failRow and 1 otherwise; beginFetch leaves its outputs
    // untouched when it does not answer 1.
    int32_t beginAnswer = 1;
    int32_t failRow = -1;
    int32_t fetchAnswer = 1;

    struct Calls {
        int begin = 0;
        int fetch = 0;
        int end = 0;
        int32_t bitsPerPixel = 0;        // as beginFetch was asked
        uint32_t flagsAtBegin = 0;       // *flags when beginFetch was called
        int32_t rowsPerStrip = 0;
        std::vector<int32_t> firstRows;  // of every fetchRows call
        std::vector<int32_t> colorOrders;  // bitmap.colorOrder at every fetchRows call
        bool paramsPassed = true;        // fetchParam1 and fetchParam2 arrived unchanged
        bool endSawNone = false;         // endFetch got null handle, row buffer and table
        bool endSawOwn = false;          // endFetch got the values beginFetch handed out
    } calls;

    static constexpr uintptr_t FETCH_PARAM2 = 0x5a5a;  // the request's fetchParam2

    // The callbacks, as a host installs them.
    static int32_t BeginFetch(HostBitmap* bitmap, void** fetchHandle, int32_t bitsPerPixel,
                              uint32_t* flags, uint8_t** rowBuffer, int32_t rowsPerStrip,
                              void* fetchParam1, void* fetchParam2, HostColorTable** colorTable);
    static int32_t FetchRows(HostBitmap* bitmap, void* fetchHandle, uint8_t* rowBuffer,
                             int32_t firstRow, int32_t rowsPerStrip, uint32_t flags,
                             void* fetchParam1, void* fetchParam2, HostColorTable* colorTable);
    static int32_t EndFetch(HostBitmap* bitmap, void** fetchHandle, uint32_t* flags,
                            uint8_t** rowBuffer, HostColorTable** colorTable);

private:
    static SaveHost* HostOf(HostBitmap* bitmap) {
        return reinterpret_cast<HostedBitmap*>(bitmap)->host;
    }
    std::vector<uint8_t> rowBuffer_;
    int32_t rowBytes_ = 0;  // bytes of one row at the depth beginFetch was asked for
};

}  // namespace test
