// `ilbm convert IN.iff OUT.png|ppm|pgm|pam`: a page loaded with fltLoad, streamed to a writer.
#pragma once

#include <cstdint>
#include <string>

#include "tools/file_kind.h"
#include "tools/filter_module.h"

namespace tool {

class IlbmInput;

// out "-" is standard output; keepExisting refuses an existing out. Throws Failure, in
// words; a file out is then left as it was.
void ConvertIlbmToImage(const FilterModule& module, IlbmInput& input, const std::string& out,
                        FileKind outKind, uint32_t page, bool keepExisting);

}  // namespace tool
