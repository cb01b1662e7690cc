// The module's result codes in words, e.g. "the image is too large (-11)".
#pragma once

#include <cstdint>
#include <string>

namespace tool {

// The meaning of a result code, without the number.
const char* ResultMeaning(int32_t code);
// "meaning (code)".
std::string ResultText(int32_t code);

}  // namespace tool
