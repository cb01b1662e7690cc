// Reading: the input is a file. Pages 1 to 3 are described with fltInfo and
// each described page is loaded with fltLoad; whatever the file holds, every
// answer is one of the documented codes and every strip is whole and in order.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_host.h"

#ifndef ILBM_FUZZ_PICTURES
#define ILBM_FUZZ_PICTURES 0  // 1: the target reads through the picture module
#endif

namespace {

using fuzz::Require;

constexpr uint32_t PAGES_TRIED = 3;
constexpr int32_t MAX_DIMENSION = 64000;

bool OneOf(int32_t answer, std::initializer_list<int32_t> codes) {
    for (int32_t code : codes) {
        if (answer == code) return true;
    }
    return false;
}

void CheckDescription(const HostFileInfo& info, uint32_t requested) {
    Require(info.width >= 0 && info.width <= MAX_DIMENSION, "width out of range");
    Require(info.height >= 0 && info.height <= MAX_DIMENSION, "height out of range");
    Require(info.bitsPerPixel >= 0 && info.bitsPerPixel <= 255 && info.bitsPerPixel != 16,
            "bits per pixel out of range");
    Require(int64_t(info.imageSize) == fuzz::DescribedStride(info) * info.height,
            "imageSize is not stride × height");
    Require(info.colorKind >= 0 && info.colorKind <= 2, "unknown colour kind");
    Require(info.colorOrder == 0, "colour order other than 0");
    Require(std::memchr(info.compressionName, 0, sizeof info.compressionName) != nullptr,
            "compression name without its terminator");
    if (info.format == FORMAT_ILBM) {
        Require(info.pageNumber == 1 && info.pageCount == 1, "single image with other pages");
        return;
    }
    Require(info.format == FORMAT_ILBM_CAT, "unknown format");
    Require(info.pageCount >= 1, "multi-page file without pages");
    const uint32_t selected = requested < uint32_t(info.pageCount) ? requested : info.pageCount;
    Require(info.pageNumber == selected, "not the page that was asked for");
}

void CheckLoad(const fuzz::PageImage& image, const HostFileInfo& info) {
    if (image.stopped) return;
    Require(OneOf(image.answer, {1, -9}), "a load of a described page answers another code");
    if (image.answer != 1) return;
    Require(image.colorKind == info.colorKind, "load and info disagree on the colour kind");
    if (info.bitsPerPixel <= 8) Require(image.hasPalette, "a page of up to 8 bits without palette");
    // The picture module's 32-bit pages of a mask plane keep the page's palette.
    const bool maskedPicture = ILBM_FUZZ_PICTURES != 0 && info.bitsPerPixel == 32;
    if (info.bitsPerPixel > 8 && info.bitsPerPixel != 24 && !maskedPicture) {
        Require(!image.hasPalette, "a palette for a page of many planes");
    }
}

// A page that fltInfo refuses cannot be loaded either, unless it is only too
// large to describe: loading hands over rows and never needs the whole size.
void CheckRefusedPage(const std::string& path, uint32_t page, int32_t answer) {
    const fuzz::PageImage image = fuzz::LoadPage(path, page, fuzz::ExpectedPage{});
    if (answer == -11) {
        if (image.stopped) return;
        Require(OneOf(image.answer, {1, -9, -1}), "a load of a large page answers another code");
    } else {
        Require(image.answer == -9, "a load of a refused page answers other than -9");
    }
}

// A described page: which page it was, of how many, and what its load gave.
struct DescribedPage {
    uint32_t pageNumber = 0;  // 0 when the page was not described
    int32_t pageCount = 0;
    fuzz::PageImage image;
};

DescribedPage CheckPage(const std::string& path, uint32_t page) {
    HostFileInfo info;
    std::memset(&info, 0xa5, sizeof info);
    const HostFileInfo untouched = info;
    const int32_t answer = fuzz::CheckedFltInfo(path, page, &info);
    Require(OneOf(answer, {1, -1, -4, -7, -9, -11, -16, -144}), "fltInfo answers an unknown code");
    if (answer != 1) {
        Require(std::memcmp(&info, &untouched, sizeof info) == 0, "a failed fltInfo wrote");
        CheckRefusedPage(path, page, answer);
        return {};
    }
    CheckDescription(info, page);
    const fuzz::ExpectedPage expected{fuzz::DescribedStride(info), info.height};
    DescribedPage described{info.pageNumber, info.pageCount,
                            fuzz::LoadPage(path, page, expected)};
    CheckLoad(described.image, info);
    return described;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::ScratchPath("read.iff");
    fuzz::WriteFile(path, data, size);
    // Requests that select the same page (any page of a single image, pages
    // beyond the last of a container) load the same rows: nothing carries over.
    std::vector<DescribedPage> described;
    for (uint32_t page = 1; page <= PAGES_TRIED; ++page) {
        DescribedPage next = CheckPage(path, page);
        if (next.pageNumber == 0) continue;
        for (const DescribedPage& earlier : described) {
            Require(next.pageCount == earlier.pageCount, "the page count changes");
            if (next.pageNumber == earlier.pageNumber) {
                Require(next.image == earlier.image, "one page loads two ways");
            }
        }
        described.push_back(std::move(next));
    }
    return 0;
}
