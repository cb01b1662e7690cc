// A host for fltLoad: records every strip the row callback receives.
// Tests, fuzz targets and benchmarks share it (the test_host library).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/filter_api.h"
#include "host/kernel.h"

namespace test {

struct Strip {
    uint32_t flags;
    int32_t firstRow;
    int32_t rowCount;
    std::vector<uint8_t> bytes;  // rowCount × stride
};

class LoadHost {
public:
    // stride: the bytes of one row the host expects (the page's, from fltInfo).
    explicit LoadHost(int32_t stride) : stride_(stride) { bitmap.structSize = sizeof bitmap; }
    ~LoadHost() { KernelFreePalette(bitmap.palette); }
    LoadHost(const LoadHost&) = delete;
    LoadHost& operator=(const LoadHost&) = delete;

    int32_t Load(const std::string& path, uint32_t pageNumber = 1);

    // The palette as a value: the packed field itself is not aligned for a pointer.
    HostPalette Palette() const { return bitmap.palette; }

    // All rows received, back to back.
    std::vector<uint8_t> Pixels() const;

    HostBitmap bitmap{};
    std::vector<Strip> strips;
    int32_t stopAtCall = -1;  // the callback answers stopAnswer on this call (from 0)
    int32_t stopAnswer = 0;
    bool argumentsAsGiven = true;
    // The module's fltLoad: by default the one linked in, or another module's.
    int32_t (*load)(LoadRequest*) = fltLoad;

private:
    static int32_t ReceiveStrip(void* context, HostBitmap* bitmap, uint8_t* strip, uint32_t flags,
                                int32_t firstRow, int32_t rowCount, void* extra);

    int32_t stride_;
    int extraMarker_ = 0;
};

}  // namespace test
