// What a page's own chunks say, read from its FORM in the tree: the bitmap
// header, the display modes, where the colour map and the body are, the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ilbm/structure/iff_tree.h"
#include "ilbm/structure/ilbm_records.h"

struct PageText {
    std::string chunkId;  // NAME, AUTH, ANNO or "(c) "
    std::string text;     // the chunk's bytes up to the first zero byte
};

struct PageFacts {
    std::optional<BitmapHeader> bmhd;  // nothing without a whole BMHD
    std::optional<uint32_t> camg;      // the last CAMG before the BODY, when whole
    const IffChunk* cmap = nullptr;    // the last before the BODY, as the module takes it
    const IffChunk* body = nullptr;
    std::vector<PageText> texts;  // in file order
};

PageFacts ReadPageFacts(const IffChunk& form);

// Whether xAspect:yAspect describe a non-square pixel of a sane shape: both set,
// neither more than 4 times the other.
bool HasNonSquareAspect(const BitmapHeader& bmhd);
