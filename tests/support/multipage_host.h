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
#include "frame/protocol/format_info.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/info_request.h"
#include "tests/support/load_host.h"
#include "tests/support/save_host.h"
#include "tests/support/temp_dir.h"

namespace test {

struct PagePicture {
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;  // 1 to 8
    uint32_t seed;
};

inline uint32_t PicturePixel(const PagePicture& picture, int32_t x, int32_t y) {
    uint32_t h = picture.seed * 2654435761u ^ uint32_t(x) * 40503u ^ uint32_t(y) * 9973u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h & ((1u << picture.bitsPerPixel) - 1u);
}

inline std::unique_ptr<SaveHost> PaintedHost(const PagePicture& picture) {
    auto host = std::make_unique<SaveHost>(picture.width, picture.height, picture.bitsPerPixel);
    for (int32_t y = 0; y < picture.height; ++y) {
        for (int32_t x = 0; x < picture.width; ++x) host->SetPixel(x, y, PicturePixel(picture, x, y));
    }
    for (uint32_t i = 0; i < (1u << picture.bitsPerPixel); ++i) {
        host->SetColor(i, i * 0x010305u + picture.seed);
    }
    return host;
}

// fltSave of the painted image; pageFlags and pageNumber as a host sets them.
inline int32_t SaveImage(const std::string& path, const PagePicture& picture, int32_t format,
                         uint32_t pageFlags = 0, int32_t pageNumber = 0) {
    const std::unique_ptr<SaveHost> host = PaintedHost(picture);
    SaveRequest request = host->Request(path.c_str(), format);
    request.pageFlags = pageFlags;
    request.pageNumber = pageNumber;
    return fltSave(&request);
}

// The bytes of the image's page: those of its single-image file.
inline Bytes PageBytes(const PagePicture& picture) {
    TempDir dir;
    const std::string path = dir.File("page.iff");
    if (SaveImage(path, picture, FORMAT_ILBM) != 1) return {};
    return ReadWholeFile(path);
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
                                               const PagePicture& picture) {
    const int32_t stride = int32_t(HostStride(picture.bitsPerPixel, picture.width));
    LoadHost host(stride);
    const int32_t answer = host.Load(path, pageNumber);
    const std::vector<uint8_t> pixels = host.Pixels();
    if (answer != 1) return testing::AssertionFailure() << "page " << pageNumber << ": " << answer;
    if (pixels.size() != size_t(stride) * size_t(picture.height)) {
        return testing::AssertionFailure() << "page " << pageNumber << ": " << pixels.size()
                                           << " bytes of rows";
    }
    for (int32_t y = 0; y < picture.height; ++y) {
        const uint8_t* row = pixels.data() + size_t(y) * size_t(stride);
        for (int32_t x = 0; x < picture.width; ++x) {
            if (PackedPixel(row, x, picture.bitsPerPixel) != PicturePixel(picture, x, y)) {
                return testing::AssertionFailure()
                       << "page " << pageNumber << ": pixel " << x << "," << y << " differs";
            }
        }
    }
    return testing::AssertionSuccess();
}

// The reader accepts the file, counts these pages, and each loads with its pixels.
inline testing::AssertionResult PagesAre(const std::string& path,
                                         const std::vector<PagePicture>& pages) {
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
