// The filter module as this loader uses it: found and opened once per process, the
// way the ilbm command finds it, and called only through its exported entry points.
#pragma once

#include <cstdint>
#include <string>

#include "host/host_records.h"

namespace pixbuf_host {

struct FilterEntries {
    int32_t (*info)(InfoRequest*) = nullptr;
    int32_t (*load)(LoadRequest*) = nullptr;
    int32_t (*save)(SaveRequest*) = nullptr;
    std::string path;   // the module opened, for messages
    std::string error;  // why no module could be opened, when none was
    bool Usable() const { return info != nullptr && load != nullptr && save != nullptr; }
};

// The module of this process: ILBM_MODULE when set (only that file), else the first
// of libiffpictures.so (which reads more kinds of picture) and libilbmfilter.so
// found beside this loader, in ../../frame/ relative to it (the build tree), in the
// install prefix's lib/ folder (an installed loader), then by the system's library
// search path. Opened on first use, thread-safe, never closed.
const FilterEntries& Module();

}  // namespace pixbuf_host
