// `ilbm convert IN.png|ppm|pgm|pam OUT.iff`: the tool plays the host of fltSave, handing
// the picture's rows to the module through its fetch callbacks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/file_kind.h"
#include "tools/filter_module.h"

namespace tool {

struct PagePlacement {
    bool multiPage = false;  // a page of a CAT file, appended unless flags say otherwise
    uint32_t pageFlags = 0;  // SAVE_PAGE_INSERT or SAVE_PAGE_REPLACE
    int32_t pageNumber = 0;
};

// out "-" is standard output; keepExisting refuses an existing out. Throws Failure, in
// words; out is then left as it was.
void ConvertImageToIlbm(const FilterModule& module, const std::string& in, FileKind inKind,
                        const std::string& out, std::optional<int> depth,
                        const PagePlacement& placement, bool keepExisting);

}  // namespace tool
