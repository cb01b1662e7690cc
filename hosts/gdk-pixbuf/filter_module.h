// The filter module as this loader uses it: found and opened once per process, the
// way the ilbm command finds it, and called only through its exported entry points.
#pragma once

#include <cstdint>
#include <string>

#include "host/host_records.h"

namespace pixbuf_host {

// The kernel the module itself links, found through the module: its palettes and
// file handles are the ones the module hands over and takes.
struct KernelEntries {
    int32_t (*open)(const char* fileName, int32_t flags, int32_t permission) = nullptr;
    int32_t (*close)(int32_t handle) = nullptr;
    uint32_t (*paletteSize)(HostPalette palette) = nullptr;
    int32_t (*paletteEntries)(HostPalette palette, uint32_t first, uint32_t count, uint8_t* entries) = nullptr;
    void (*freePalette)(HostPalette palette) = nullptr;
};

struct FilterEntries {
    int32_t (*info)(InfoRequest*) = nullptr;
    int32_t (*load)(LoadRequest*) = nullptr;
    int32_t (*save)(SaveRequest*) = nullptr;
    KernelEntries kernel;
    std::string path;   // the module opened, for messages
    std::string error;  // why no module could be opened, when none was
    bool Usable() const {
        return info != nullptr && load != nullptr && save != nullptr && kernel.open != nullptr &&
               kernel.close != nullptr && kernel.paletteSize != nullptr &&
               kernel.paletteEntries != nullptr && kernel.freePalette != nullptr;
    }
};

// The module of this process: ILBM_MODULE when set (only that file), else the first
// of libiffpictures.so (which reads more kinds of picture) and libilbmfilter.so
// found beside this loader, in ../../frame/ relative to it (the build tree), in the
// install prefix's lib/ folder (an installed loader), then by the system's library
// search path. Opened on first use, thread-safe, never closed.
const FilterEntries& Module();

}  // namespace pixbuf_host
