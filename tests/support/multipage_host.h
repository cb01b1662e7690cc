// Saving pages into, and checking pages of, multi-page files through the
// module's entry points: images painted from a seed, saved with fltSave and
// read back with fltInfo and fltLoad.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "frame/filter_api.h"
#include "host/kernel.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/save_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/load_request.h"

namespace test {

struct ImageSpec {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;  // 1 to 8
    uint32_t seed;
};

inline uint32_t SpecPixel(const ImageSpec& spec, int32_t x, int32_t y) {
    uint32_t h = spec.seed * 2654435761u ^ uint32_t(x) * 40503u ^ uint32_t(y) * 9973u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h & ((1u << spec.bitsPerPixel) - 1u);
}

inline std::unique_ptr<SaveHost> PaintedHost(const ImageSpec& spec) {
    auto host = std::make_unique<SaveHost>(spec.width, spec.height, spec.bitsPerPixel);
    for (int32_t y = 0; y < spec.height; ++y) {
        for (int32_t x = 0; x < spec.width; ++x) host->SetPixel(x, y, SpecPixel(spec, x, y));
    }
    for (uint32_t i = 0; i < (1u << spec.bitsPerPixel); ++i) {
        host->SetColor(i, i * 0x010305u + spec.seed);
    }
    return host;
}

// fltSave of the painted image; pageFlags and pageNumber as a host sets them.
inline int32_t SaveImage(const std::string& path, const ImageSpec& spec, int32_t format,
                         uint32_t pageFlags = 0, int32_t pageNumber = 0) {
    const std::unique_ptr<SaveHost> host = PaintedHost(spec);
    SaveRequest request = host->Request(path.c_str(), format);
    request.pageFlags = pageFlags;
    request.pageNumber = pageNumber;
    return fltSave(&request);
}

// The bytes of the image's page: those of its single-image file.
inline Bytes PageBytes(const ImageSpec& spec) {
    TempDir dir;
    const std::string path = dir.File("page.iff");
    if (SaveImage(path, spec, FORMAT_ILBM) != 1) return {};
    return ReadWholeFile(path);
}

// fltInfo's page count, or its failure code.
inline int32_t InfoPageCount(const std::string& path) {
    const int32_t handle = KernelOpen(path.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMISSION_READ);
    if (handle < 0) return -10;
    HostFileInfo info{};
    InfoRequest request{};
    request.handle = handle;
    request.fileInfo = &info;
    request.pageNumber = 1;
    const int32_t answer = fltInfo(&request);
    KernelClose(handle);
    return answer == 1 ? info.pageCount : answer;
}

struct LoadedRows {
    int32_t stride = 0;
    std::vector<uint8_t> bytes;
};

inline int32_t CollectRows(void* context, HostBitmap*, uint8_t* strip, uint32_t, int32_t,
                           int32_t rowCount, void*) {
    auto& rows = *static_cast<LoadedRows*>(context);
    rows.bytes.insert(rows.bytes.end(), strip, strip + size_t(rows.stride) * size_t(rowCount));
    return 1;
}

inline uint32_t PackedPixel(const uint8_t* row, int32_t x, int32_t bits) {
    uint32_t value = 0;
    for (int k = 0; k < bits; ++k) {
        const int64_t position = int64_t(x) * bits + k;
        value = (value << 1) | ((row[position / 8] >> (7 - position % 8)) & 1u);
    }
    return value;
}

// Page pageNumber of the file loads with exactly the image's pixels.
inline testing::AssertionResult PageHasPixels(const std::string& path, uint32_t pageNumber,
                                               const ImageSpec& spec) {
    LoadedRows rows;
    rows.stride = ((spec.bitsPerPixel * spec.width + 31) / 32) * 4;
    HostBitmap bitmap{};
    bitmap.structSize = sizeof bitmap;
    LoadRequest request =
        test::LoadRequestFor(path.c_str(), &bitmap, CollectRows, &rows, pageNumber);
    const int32_t answer = fltLoad(&request);
    if (bitmap.palette != nullptr) KernelFreePalette(bitmap.palette);
    if (answer != 1) return testing::AssertionFailure() << "page " << pageNumber << ": " << answer;
    if (rows.bytes.size() != size_t(rows.stride) * size_t(spec.height)) {
        return testing::AssertionFailure() << "page " << pageNumber << ": " << rows.bytes.size()
                                           << " bytes of rows";
    }
    for (int32_t y = 0; y < spec.height; ++y) {
        const uint8_t* row = rows.bytes.data() + size_t(y) * size_t(rows.stride);
        for (int32_t x = 0; x < spec.width; ++x) {
            if (PackedPixel(row, x, spec.bitsPerPixel) != SpecPixel(spec, x, y)) {
                return testing::AssertionFailure()
                       << "page " << pageNumber << ": pixel " << x << "," << y << " differs";
            }
        }
    }
    return testing::AssertionSuccess();
}

// The reader accepts the file, counts these pages, and each loads with its pixels.
inline testing::AssertionResult PagesAre(const std::string& path,
                                         const std::vector<ImageSpec>& pages) {
    const int32_t count = InfoPageCount(path);
    if (count != int32_t(pages.size())) {
        return testing::AssertionFailure() << "fltInfo answers " << count << " for "
                                           << pages.size() << " pages";
    }
    for (size_t k = 0; k < pages.size(); ++k) {
        testing::AssertionResult loaded = PageHasPixels(path, uint32_t(k + 1), pages[k]);
        if (!loaded) return loaded;
    }
    return testing::AssertionSuccess();
}

}  // namespace test
