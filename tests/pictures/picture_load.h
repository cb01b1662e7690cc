// Loading a page through the module linked into the test, as a host does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frame/protocol/result_codes.h"
#include "host/host_records.h"
#include "host/kernel.h"
#include "tests/support/info_request.h"
#include "tests/support/load_host.h"

namespace test {

// A module's entry points: the linked one's by default.
struct ModuleEntries {
    int32_t (*info)(InfoRequest*) = fltInfo;
    int32_t (*load)(LoadRequest*) = fltLoad;
};

struct LoadedPage {
    int32_t infoAnswer = 0;
    int32_t loadAnswer = 0;
    HostFileInfo info{};
    std::vector<uint8_t> pixels;   // every row, stride apart
    std::vector<uint8_t> palette;  // blue, green, red, 0 per entry
};

inline std::vector<uint8_t> PaletteBytes(HostPalette palette) {
    std::vector<uint8_t> entries(256 * 4);
    const int32_t count = KernelGetPaletteEntries(palette, 0, 256, entries.data());
    entries.resize(size_t(count > 0 ? count : 0) * 4);
    return entries;
}

inline LoadedPage LoadPage(const std::string& path, uint32_t page = 1,
                           const ModuleEntries& module = {}) {
    LoadedPage loaded;
    loaded.infoAnswer = FltInfoOf(path, page, &loaded.info, module.info);
    if (loaded.infoAnswer != RESULT_OK) return loaded;
    const int32_t stride =
        int32_t(((int64_t(loaded.info.bitsPerPixel) * loaded.info.width + 31) / 32) * 4);
    LoadHost host(stride);
    host.load = module.load;
    loaded.loadAnswer = host.Load(path, page);
    if (loaded.loadAnswer == RESULT_OK) {
        loaded.pixels = host.Pixels();
        loaded.palette = PaletteBytes(host.Palette());
    }
    return loaded;
}

}  // namespace test
