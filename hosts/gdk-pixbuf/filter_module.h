// The filter module as this loader uses it: found and opened once per process, the
// way the ilbm command finds it, and called only through its exported entry points.
#pragma once

#include <cstdint>
#include <string>

#include <ilbm-filter/frame/filter_api.h>
#include <ilbm-filter/host/kernel.h>

namespace pixbuf_host {

// The kernel the module itself links, found through the module: its palettes and
// file handles are the ones the module hands over and takes.
// Each entry has the type, calling convention included, the C interface declares.
struct KernelEntries {
    decltype(&KernelOpen) open = nullptr;
    decltype(&KernelClose) close = nullptr;
    decltype(&KernelPaletteSize) paletteSize = nullptr;
    decltype(&KernelGetPaletteEntries) paletteEntries = nullptr;
    decltype(&KernelFreePalette) freePalette = nullptr;
};

struct FilterEntries {
    FltInfoEntry info = nullptr;
    FltLoadEntry load = nullptr;
    FltSaveEntry save = nullptr;
    KernelEntries kernel;
    std::string path;   // the module opened, for messages
    std::string error;  // why no module could be opened, when none was
    bool Usable() const {
        return info != nullptr && load != nullptr && save != nullptr && kernel.open != nullptr &&
               kernel.close != nullptr && kernel.paletteSize != nullptr &&
               kernel.paletteEntries != nullptr && kernel.freePalette != nullptr;
    }
};

// The bytes of one host row: bitsPerPixel × width bits in whole 32-bit words.
constexpr int64_t HostStride(int64_t bitsPerPixel, int64_t width) {
    return ((bitsPerPixel * width + 31) / 32) * 4;
}

// The module of this process: ILBM_MODULE when set (only that file), else the first
// of libiffpictures.so (which reads more kinds of picture) and libilbmfilter.so
// found beside this loader, in ../../frame/ relative to it (the build tree), in the
// install prefix's lib/ folder (an installed loader), then by the system's library
// search path. Opened on first use, thread-safe, never closed.
const FilterEntries& Module();

}  // namespace pixbuf_host
