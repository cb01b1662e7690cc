// `ilbm convert IN OUT.iff`: the tool plays the host of fltSave, handing a picture's rows
// (of a PNG or Netpbm file, or of an ILBM page) to the module through its fetch callbacks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/images/file_kind.h"
#include "tools/module_host/filter_module.h"

namespace tool {

struct PagePlacement {
    bool multiPage = false;  // a page of a CAT file, appended unless flags say otherwise
    uint32_t pageFlags = 0;  // SAVE_PAGE_INSERT or SAVE_PAGE_REPLACE
    int32_t pageNumber = 0;
};

class Picture;
struct SavePlan;

// How picture becomes a page: at depth when given, else the smallest file (a page of an
// ILBM file keeps its colour map, or takes 24 planes). Throws Failure, in words.
SavePlan PlanPage(const FilterModule& module, const Picture& picture, std::optional<int> depth);

// The picture written by plan into fileName through the module (a file of the tool's
// own, or one the caller guards), placed as placement says. Throws Failure, naming out.
void EncodePictureInto(const FilterModule& module, const Picture& picture, const SavePlan& plan,
                       const std::string& fileName, const PagePlacement& placement,
                       const std::string& out);

// out "-" is standard output; keepExisting refuses an existing out. A page added to an
// existing single-image file makes it page 1 of a new multi-page file. Throws Failure,
// in words; out is then left as it was.
void ConvertPictureToIlbm(const FilterModule& module, const Picture& picture,
                          const std::string& out, std::optional<int> depth,
                          const PagePlacement& placement, bool keepExisting);

}  // namespace tool
