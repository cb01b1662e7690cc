/*
 * Joins a code's meaning and its number into one text.
 */
#include "tools/common/result_text.h"

#include "frame/protocol/result_codes.h"

namespace tool {

std::string ResultText(int32_t code) {
    return std::string(ResultMeaning(code)) + " (" + std::to_string(code) + ")";
}

}  // namespace tool
