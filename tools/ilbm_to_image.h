// `ilbm convert IN.iff OUT.png|ppm|pgm|pam`: a page loaded with fltLoad, streamed to a writer.
#pragma once

#include <cstdint>
#include <string>

#include "tools/file_kind.h"
#include "tools/filter_module.h"

namespace tool {

// Throws Failure, in words; OUT is then left as it was.
void ConvertIlbmToImage(const FilterModule& module, const std::string& in, const std::string& out,
                        FileKind outKind, uint32_t page);

}  // namespace tool
