// fltLoad and fltSave of whole 4096 × 4096 pages, 8 planes with 256 colours and
// 24 planes, on files in memory-backed storage. The host keeps no bitmap: on
// loading it only receives the rows, on saving it hands out rows it holds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_rows.h"
#include "bench/registry.h"
#include "frame/filter_api.h"
#include "frame/protocol/format_info.h"
#include "host/kernel.h"

namespace bench {
namespace {

constexpr uint32_t PALETTE_ENTRIES = 256;

// The picture the host saves, in the packed rows the save side fetches.
struct HostPicture {
    int32_t bits = 0;
    int32_t stride = 0;
    Bytes pixels;
    Bytes colorTable;  // header and 256 entries: blue, green, red, 0
};

struct Page {
    int bits;
    std::string savedPath;  // written by the save benchmark
    std::string loadPath;   // saved once, then loaded by the load benchmark
    std::unique_ptr<HostPicture> picture;
    bool loadFileReady = false;
};

void FillPicture(HostPicture& picture, int bits) {
    const PhotoPicture photo(PAGE_PIXELS, PAGE_PIXELS);
    picture.bits = bits;
    picture.stride = int32_t(HostStride(bits, PAGE_PIXELS));
    picture.pixels.reserve(size_t(picture.stride) * PAGE_PIXELS);
    for (int32_t y = 0; y < PAGE_PIXELS; ++y) {
        const Bytes row = photo.Row(y, bits == 24 ? 3 : 1);
        picture.pixels.insert(picture.pixels.end(), row.begin(), row.end());
    }
    picture.colorTable.assign(HOST_COLOR_TABLE_HEADER_BYTES + PALETTE_ENTRIES * HOST_COLOR_ENTRY_BYTES, 0);
    auto* table = reinterpret_cast<HostColorTable*>(picture.colorTable.data());
    table->structSize = uint32_t(picture.colorTable.size());
    table->entryCount = PALETTE_ENTRIES;
    uint8_t* entries = HostColorTableEntries(table);
    for (uint32_t i = 0; i < PALETTE_ENTRIES; ++i) {
        entries[i * 4 + 0] = uint8_t(255 - i);
        entries[i * 4 + 1] = uint8_t(i * 7);
        entries[i * 4 + 2] = uint8_t(i);
    }
}

int32_t BeginFetch(HostBitmap*, void** fetchHandle, int32_t, uint32_t*, uint8_t** rowBuffer,
                   int32_t rowsPerStrip, void* fetchParam1, void*, HostColorTable** colorTable) {
    auto* picture = static_cast<HostPicture*>(fetchParam1);
    *rowBuffer = new uint8_t[size_t(rowsPerStrip) * size_t(picture->stride)];
    *fetchHandle = picture;
    *colorTable = reinterpret_cast<HostColorTable*>(picture->colorTable.data());
    return 1;
}

int32_t FetchRows(HostBitmap*, void* fetchHandle, uint8_t* rowBuffer, int32_t firstRow,
                  int32_t rowsPerStrip, uint32_t, void*, void*, HostColorTable*) {
    const auto* picture = static_cast<const HostPicture*>(fetchHandle);
    const int32_t rows = std::min(rowsPerStrip, PAGE_PIXELS - firstRow);
    std::memcpy(rowBuffer, picture->pixels.data() + size_t(firstRow) * size_t(picture->stride),
                size_t(rows) * size_t(picture->stride));
    return 1;
}

int32_t EndFetch(HostBitmap*, void**, uint32_t*, uint8_t** rowBuffer, HostColorTable**) {
    delete[] *rowBuffer;
    *rowBuffer = nullptr;
    return 1;
}

int32_t ReceiveRow(void*, HostBitmap*, uint8_t* strip, uint32_t, int32_t, int32_t, void*) {
    benchmark::DoNotOptimize(strip);
    return 1;
}

HostBitmap Bitmap(int bits) {
    HostBitmap bitmap{};
    bitmap.structSize = int32_t(sizeof(HostBitmap));
    bitmap.width = PAGE_PIXELS;
    bitmap.height = PAGE_PIXELS;
    bitmap.bitsPerPixel = bits;
    bitmap.bytesPerLine = int32_t(HostStride(bits, PAGE_PIXELS));
    return bitmap;
}

int32_t SavePage(Page& page, const std::string& path) {
    if (!page.picture) {
        page.picture = std::make_unique<HostPicture>();
        FillPicture(*page.picture, page.bits);
    }
    HostBitmap bitmap = Bitmap(page.bits);
    SaveRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &bitmap;
    request.bitsPerPixel = page.bits;
    request.format = FORMAT_ILBM;
    request.fetchParam1 = page.picture.get();
    request.beginFetch = BeginFetch;
    request.fetchRows = FetchRows;
    request.endFetch = EndFetch;
    return fltSave(&request);
}

int32_t LoadPage(const std::string& path, int bits) {
    HostBitmap bitmap = Bitmap(bits);
    LoadRequest request{};
    request.fileName = path.c_str();
    request.bitmap = &bitmap;
    request.rowCallback = ReceiveRow;
    request.pageNumber = 1;
    const int32_t answer = fltLoad(&request);
    if (bitmap.palette != nullptr) KernelFreePalette(bitmap.palette);
    return answer;
}

size_t PageBytes(int bits) { return size_t(HostStride(bits, PAGE_PIXELS)) * PAGE_PIXELS; }

void Finish(benchmark::State& state, int bits) {
    state.counters["bytes"] = double(PageBytes(bits));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PageBytes(bits)));
}

void SaveBenchmark(benchmark::State& state, const std::shared_ptr<Page>& page) {
    for (auto _ : state) {
        if (SavePage(*page, page->savedPath) != 1) return state.SkipWithError("fltSave failed");
    }
    Finish(state, page->bits);
}

void LoadBenchmark(benchmark::State& state, const std::shared_ptr<Page>& page) {
    if (!page->loadFileReady) {
        if (SavePage(*page, page->loadPath) != 1) return state.SkipWithError("fltSave failed");
        page->loadFileReady = true;
    }
    for (auto _ : state) {
        if (LoadPage(page->loadPath, page->bits) != 1) return state.SkipWithError("fltLoad failed");
    }
    Finish(state, page->bits);
}

}  // namespace

void RegisterPages(MemcpyBaselines& baselines, const BenchFolder& folder) {
    for (int bits : {8, 24}) {
        auto page = std::make_shared<Page>();
        page->bits = bits;
        page->savedPath = folder.path + "/saved" + std::to_string(bits) + ".iff";
        page->loadPath = folder.path + "/page" + std::to_string(bits) + ".iff";
        const std::string suffix = "/planes:" + std::to_string(bits);
        benchmark::RegisterBenchmark(("fltSave" + suffix).c_str(), SaveBenchmark, page)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(("fltLoad" + suffix).c_str(), LoadBenchmark, page)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
        baselines.Need(PageBytes(bits));
    }
}

}  // namespace bench
