// The module's result codes in words, e.g. "the image is too large (-11)".
#pragma once

#include <cstdint>
#include <string>

#include "frame/protocol/result_codes.h"  // ResultMeaning

namespace tool {

// "meaning (code)".
std::string ResultText(int32_t code);

}  // namespace tool
