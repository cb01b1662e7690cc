// A page's own chunks in words: the display modes and the masking, beside what
// the structure reader decodes of them (ilbm/structure/page_chunks.h).
#pragma once

#include <cstdint>
#include <string>

#include "ilbm/structure/page_chunks.h"

namespace tool {

// The display modes CAMG names, e.g. "HAM, interlaced"; empty when none.
std::string DisplayModeText(uint32_t camg);
const char* MaskingName(uint8_t masking);

}  // namespace tool
