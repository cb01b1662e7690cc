// What a page's own chunks say beyond fltInfo's description: the whole bitmap header,
// the display mode and the text chunks, read by the tool from the page's FORM.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/iff_structure.h"

namespace tool {

inline constexpr size_t BMHD_BYTES = 20;

// BMHD fields by the ILBM standard's names.
struct BitmapHeader {
    uint16_t w = 0;
    uint16_t h = 0;
    int16_t x = 0;
    int16_t y = 0;
    uint8_t nPlanes = 0;
    uint8_t masking = 0;
    uint8_t compression = 0;
    uint16_t transparentColor = 0;
    uint8_t xAspect = 0;
    uint8_t yAspect = 0;
    int16_t pageWidth = 0;
    int16_t pageHeight = 0;
};

// CAMG display-mode bits.
inline constexpr uint32_t CAMG_LACE = 0x4;
inline constexpr uint32_t CAMG_EHB = 0x80;
inline constexpr uint32_t CAMG_HAM = 0x800;
inline constexpr uint32_t CAMG_HIRES = 0x8000;

struct PageText {
    std::string chunkId;  // NAME, AUTH, ANNO or "(c) "
    std::string text;     // the chunk's bytes up to the first zero byte
};

struct PageFacts {
    std::optional<BitmapHeader> bmhd;  // nothing without a whole BMHD
    std::optional<uint32_t> camg;
    const IffChunk* cmap = nullptr;
    const IffChunk* body = nullptr;
    std::vector<PageText> texts;  // in file order
};

PageFacts ReadPageFacts(const IffChunk& form);

// The display modes CAMG names, e.g. "HAM, interlaced"; empty when none.
std::string DisplayModeText(uint32_t camg);
const char* MaskingName(uint8_t masking);
// Whether xAspect:yAspect describe a non-square pixel of a sane shape: both set,
// neither more than 4 times the other.
bool HasNonSquareAspect(const BitmapHeader& bmhd);

}  // namespace tool
