/*
 * Puts a page's display mode bits and masking number into words; mode names follow the table's
 * order, not the bits' values, and masking numbers above 3 become "unknown".
 */
#include "tools/module_host/page_facts.h"

namespace tool {

std::string DisplayModeText(uint32_t camg) {
    struct Mode {
        uint32_t bit;
        const char* name;
    };
    constexpr Mode MODES[] = {
        {CAMG_HAM, "HAM"}, {CAMG_EXTRA_HALFBRITE, "extra half-brite"}, {CAMG_HIRES, "hires"},
        {CAMG_LACE, "interlaced"},
    };
    std::string text;
    for (const Mode& mode : MODES) {
        // The separator precedes each name but the first, giving "hires, interlaced" for two set
        // bits.
        if ((camg & mode.bit) != 0) text += (text.empty() ? "" : ", ") + std::string(mode.name);
    }
    return text;
}

const char* MaskingName(uint8_t masking) {
    switch (masking) {
        case 0: return "none";
        case 1: return "mask plane";
        case 2: return "transparent colour";
        case 3: return "lasso";
        default: return "unknown";
    }
}

}  // namespace tool
