// Every page of a multi-page file described in one walk: the command walks the CAT's
// members once and asks fltInfo about each member copied on its own into a scratch
// file, where the module finds it at once, instead of asking about page k of the whole
// file, which makes the module walk every member before it for each page.
#pragma once

#include <optional>
#include <vector>

#include "tools/module_host/filter_module.h"
#include "tools/module_host/ilbm_input.h"
#include "tools/module_host/page_info.h"

namespace tool {

// Pages 1 to first's pageCount, page 1 being first, with the answers fltInfo gives for
// them in the whole file; nothing when the file is no sound multi-page file (a member
// or the container cut short, bytes after it, members the module would count
// differently), which the module is then asked about page by page. Throws Failure.
std::optional<std::vector<PageInfo>> DescribeMembers(const FilterModule& module,
                                                     IlbmInput& input, const PageInfo& first);

}  // namespace tool
