// A host for the fuzz targets: describes and loads pages through the entry
// points, checking on the way what a host relies on, and saves small images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host_records.h"

namespace fuzz {

// fltInfo of one page through a handle this host opened; info is filled on 1.
int32_t CheckedFltInfo(const std::string& path, uint32_t pageNumber, HostFileInfo* info);

// Bytes of one host row of a described page.
int64_t DescribedStride(const HostFileInfo& info);

// What fltLoad delivered for a page.
struct PageImage {
    int32_t answer = 0;
    bool stopped = false;          // the host ended the load: enough rows seen
    int32_t colorKind = 0;
    std::vector<uint8_t> rows;     // every row delivered, back to back
    bool hasPalette = false;
    std::vector<uint8_t> palette;  // the palette's entries, 4 bytes each
    bool operator==(const PageImage&) const = default;
};

// The page a load is expected to deliver; a stride below 0 means unknown (the
// page is too large to describe), and then only the strips' order and flags are checked.
struct ExpectedPage {
    int64_t stride = -1;
    int32_t height = -1;
};

// fltLoad of a page. Aborts when a strip arrives out of order, with the wrong
// count or flags, or (for a known stride) when its bytes cannot all be read.
// A page may claim rows that need no input (a HAM page of 0 planes is rows of
// base colour 0), so the host ends a load, answering 0, once it has taken
// 4 MiB of rows (more than any real page here holds), or 64 rows of an unknown stride.
PageImage LoadPage(const std::string& path, uint32_t pageNumber, const ExpectedPage& expected);

// An image that a host saves: 4 bits per pixel, a pattern from the seed, 16 colours.
struct PaintedImage {
    int32_t width;
    int32_t height;
    uint32_t seed;
};

// fltSave of the image as a host asks for it.
int32_t SaveImage(const std::string& path, const PaintedImage& image, int32_t format,
                  uint32_t pageFlags, int32_t pageNumber);

}  // namespace fuzz
