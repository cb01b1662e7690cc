/*
 * Plays the host for the filter's info, load and save calls, so that fuzz targets can run them on
 * scratch files. During a load, the row callback checks each strip against what the page was
 * described to be and collects its bytes; a broken rule aborts the process. During a save, a small
 * painted image is served through the fetch callbacks. The state of a call lives in a local record
 * that the callbacks reach through a context pointer, so it must last until the filter returns.
 */
#include "fuzz/fuzz_host.h"

#include <cstring>

#include "frame/filter_api.h"
#include "frame/protocol/format_info.h"
#include "fuzz/fuzz_files.h"
#include "host/kernel.h"
#include "tests/support/info_request.h"
#include "tests/support/load_request.h"

namespace fuzz {

namespace {

// 4 MiB, reached for example after 1024 rows of 4096 bytes; it bounds the memory and time a page
// with a huge described size can take.
constexpr size_t ROW_BYTES_TAKEN = 4 << 20;
constexpr int32_t ROWS_TAKEN_UNKNOWN_STRIDE = 64;

// What the row callback has seen so far of one load.
struct StripCheck {
    ExpectedPage expected;
    // Also the number of rows seen so far, since strips are one row each.
    int32_t nextRow = 0;
    bool lastSeen = false;
    // Tells a load the host ended itself from one that answered 0 for another reason.
    bool stopped = false;
    std::vector<uint8_t> rows;
};

// The answer that ends a load: the host has taken what it wants to see.
int32_t EnoughRows(StripCheck& check, bool enough) {
    if (!enough) return 1;
    check.stopped = true;
    return 0;
}

// A page of one row has both the first and the last flag on its only strip.
uint32_t ExpectedFlags(const StripCheck& check, int32_t firstRow) {
    uint32_t flags = ROW_FLAGS_ALWAYS;
    if (firstRow == 0) flags |= ROW_FLAG_FIRST;
    if (firstRow + 1 >= check.expected.height) flags |= ROW_FLAG_LAST;
    return flags;
}

// The context is the StripCheck that LoadPage put into the request. Order and end are tracked
// before the two cases part, so they hold with or without a known stride.
int32_t CheckStrip(void* context, HostBitmap*, uint8_t* strip, uint32_t flags, int32_t firstRow,
                   int32_t rowCount, void*) {
    auto& check = *static_cast<StripCheck*>(context);
    Require(strip != nullptr, "a strip without a buffer");
    Require(!check.lastSeen, "a strip after the last one");
    Require(firstRow == check.nextRow, "strips out of order");
    Require(rowCount == 1, "a strip that is not one row");
    check.nextRow = firstRow + rowCount;
    check.lastSeen = (flags & ROW_FLAG_LAST) != 0;
    // A negative stride means the page was not described: neither the row length nor the height
    // can be relied on, so no bytes are copied and the last-row flag is not judged.
    if (check.expected.stride < 0) {
        Require((flags & ROW_FLAGS_ALWAYS) == ROW_FLAGS_ALWAYS, "strip flags lack bits 0x1, 0x2");
        Require(((flags & ROW_FLAG_FIRST) != 0) == (firstRow == 0), "wrong first-strip flag");
        return EnoughRows(check, check.nextRow >= ROWS_TAKEN_UNKNOWN_STRIDE);
    }
    Require(firstRow < check.expected.height, "a strip beyond the page's height");
    // Compared as a whole, so an unexpected extra bit fails as well as a missing one.
    Require(flags == ExpectedFlags(check, firstRow), "wrong strip flags");
    // Every byte of the row must be readable: the sanitizer sees a short strip here.
    check.rows.insert(check.rows.end(), strip, strip + check.expected.stride);
    return EnoughRows(check, check.rows.size() >= ROW_BYTES_TAKEN);
}

// A null palette and one without entries both give an empty vector; PageImage::hasPalette keeps
// them apart.
std::vector<uint8_t> PaletteEntries(HostPalette palette) {
    if (palette == nullptr) return {};
    const uint32_t count = KernelPaletteSize(palette);
    std::vector<uint8_t> entries(size_t(count) * HOST_COLOR_ENTRY_BYTES);
    Require(KernelGetPaletteEntries(palette, 0, count, entries.data()) == int32_t(count),
            "a palette whose entries cannot be read");
    return entries;
}

// The painted image as a host keeps it: rows of packed 4-bit pixels and a colour table.
struct ImageHost {
    explicit ImageHost(const PaintedImage& image);
    int32_t Stride() const { return int32_t(HostStride(4, bitmap.width)); }

    HostBitmap bitmap{};
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> colorTable;
    std::vector<uint8_t> rowBuffer;
};

constexpr uint32_t COLORS = 16;

ImageHost::ImageHost(const PaintedImage& image) {
    bitmap.structSize = int32_t(sizeof bitmap);
    bitmap.width = image.width;
    bitmap.height = image.height;
    bitmap.bitsPerPixel = 4;
    // Stride() reads bitmap.width, which therefore has to be set first.
    bitmap.bytesPerLine = Stride();
    pixels.assign(size_t(Stride()) * size_t(image.height), 0);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            const uint32_t value = (uint32_t(x) * 3 + uint32_t(y) * 5 + image.seed) % COLORS;
            // The left pixel of a pair takes the high half of the byte. With seed 3, the first two
            // pixels of row 0 are 3 and 6, giving 0x36. The OR relies on the zero fill above.
            pixels[size_t(y) * size_t(Stride()) + size_t(x / 2)] |=
                uint8_t(x % 2 == 0 ? value << 4 : value);
        }
    }
    bitmap.pixels = pixels.data();
    colorTable.assign(HOST_COLOR_TABLE_HEADER_BYTES + HOST_COLOR_ENTRY_BYTES * COLORS, 0);
    const uint32_t header[2] = {uint32_t(colorTable.size()), COLORS};
    std::memcpy(colorTable.data(), header, sizeof header);
    for (uint32_t i = 0; i < COLORS * HOST_COLOR_ENTRY_BYTES; ++i) {
        // Wraps at 256: with seed 3, byte 15 is 258, stored as 2.
        colorTable[HOST_COLOR_TABLE_HEADER_BYTES + i] = uint8_t(i * 17 + image.seed);
    }
}

int32_t BeginFetch(HostBitmap*, void** fetchHandle, int32_t, uint32_t*, uint8_t** rowBuffer,
                   int32_t rowsPerStrip, void* fetchParam1, void*, HostColorTable** colorTable) {
    auto& host = *static_cast<ImageHost*>(fetchParam1);
    // Sized before its address is handed out, because assign may move the buffer.
    host.rowBuffer.assign(size_t(host.Stride()) * size_t(rowsPerStrip), 0);
    *fetchHandle = &host;
    *rowBuffer = host.rowBuffer.data();
    *colorTable = reinterpret_cast<HostColorTable*>(host.colorTable.data());
    return 1;
}

// Stops at the image's height, as the last strip may reach past it: with 3 rows in strips of 2,
// the strip from row 2 copies one row and leaves the other as it was in the buffer.
int32_t FetchRows(HostBitmap*, void* fetchHandle, uint8_t* rowBuffer, int32_t firstRow,
                  int32_t rowsPerStrip, uint32_t, void*, void*, HostColorTable*) {
    const auto& host = *static_cast<const ImageHost*>(fetchHandle);
    const size_t stride = size_t(host.Stride());
    for (int32_t row = 0; row < rowsPerStrip && firstRow + row < host.bitmap.height; ++row) {
        std::memcpy(rowBuffer + size_t(row) * stride,
                    host.pixels.data() + size_t(firstRow + row) * stride, stride);
    }
    return 1;
}

// Nothing to release: the buffers belong to the ImageHost in SaveImage.
int32_t EndFetch(HostBitmap*, void**, uint32_t*, uint8_t**, HostColorTable**) { return 1; }

}  // namespace

// Failing to open the file would be a fault of the fuzzing setup, so it aborts; other answers go
// back to the caller to judge.
int32_t CheckedFltInfo(const std::string& path, uint32_t pageNumber, HostFileInfo* info) {
    const int32_t answer = test::FltInfoOf(path, pageNumber, info);
    Require(answer != RESULT_CANNOT_OPEN, "cannot open a scratch file");
    return answer;
}

int64_t DescribedStride(const HostFileInfo& info) {
    return HostStride(info.bitsPerPixel, info.width);
}

PageImage LoadPage(const std::string& path, uint32_t pageNumber, const ExpectedPage& expected) {
    StripCheck check;
    check.expected = expected;
    HostBitmap bitmap{};
    bitmap.structSize = int32_t(sizeof bitmap);
    LoadRequest request =
        test::LoadRequestFor(path.c_str(), &bitmap, CheckStrip, &check, pageNumber);
    PageImage image;
    image.answer = fltLoad(&request);
    image.stopped = check.stopped;
    // CheckStrip ends a load by answering 0, and the filter has to pass that on.
    if (check.stopped) Require(image.answer == 0, "a stopped load answers other than 0");
    // A stopped load never gets here, having answered 0. A negative height means it is unknown.
    if (image.answer == 1 && expected.height >= 0) {
        Require(check.nextRow == expected.height, "a load that answers 1 without every row");
    }
    image.colorKind = bitmap.colorKind;
    image.rows = std::move(check.rows);
    image.hasPalette = bitmap.palette != nullptr;
    image.palette = PaletteEntries(bitmap.palette);
    // The host owns the palette after the load, whatever the answer; its entries have been copied
    // out by now.
    KernelFreePalette(bitmap.palette);
    return image;
}

// Both depths are 4, which the save's check accepts. The request's other fields stay zero, flags
// included, so placement is asked for through pageFlags, which matter for a multi-page format and
// not for FORMAT_ILBM.
int32_t SaveImage(const std::string& path, const PaintedImage& image, int32_t format,
                  uint32_t pageFlags, int32_t pageNumber) {
    ImageHost host(image);
    SaveRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &host.bitmap;
    request.bitsPerPixel = 4;
    request.format = format;
    request.fetchParam1 = &host;
    request.pageFlags = pageFlags;
    request.pageNumber = pageNumber;
    request.beginFetch = BeginFetch;
    request.endFetch = EndFetch;
    request.fetchRows = FetchRows;
    return fltSave(&request);
}

}  // namespace fuzz
