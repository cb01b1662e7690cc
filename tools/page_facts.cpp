/*
 * Gathers what a page's FORM says about itself by walking its direct chunks once, then turns
 * single values of the result into words or a yes or no. Multi-byte fields are read high byte
 * first. The cmap and body pointers of the result aim into the form passed in, so that form must
 * outlive the facts.
 */
#include "tools/page_facts.h"

#include <cstring>

namespace tool {

namespace {

// Beyond this a pixel's shape is taken for a wrong field, not a display.
constexpr int LARGEST_ASPECT_RATIO = 4;

uint16_t Be16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

BitmapHeader ParseBitmapHeader(const uint8_t* data) {
    BitmapHeader bmhd;
    bmhd.w = Be16(data);
    bmhd.h = Be16(data + 2);
    bmhd.x = static_cast<int16_t>(Be16(data + 4));
    bmhd.y = static_cast<int16_t>(Be16(data + 6));
    bmhd.nPlanes = data[8];
    bmhd.masking = data[9];
    bmhd.compression = data[10];
    // Byte 11 is skipped, so this 16-bit field starts at byte 12.
    bmhd.transparentColor = Be16(data + 12);
    bmhd.xAspect = data[14];
    bmhd.yAspect = data[15];
    bmhd.pageWidth = static_cast<int16_t>(Be16(data + 16));
    bmhd.pageHeight = static_cast<int16_t>(Be16(data + 18));
    return bmhd;
}

bool IsTextChunk(const std::string& id) {
    return id == "NAME" || id == "AUTH" || id == "ANNO" || id == "(c) ";
}

}  // namespace

PageFacts ReadPageFacts(const IffChunk& form) {
    PageFacts facts;
    for (const IffChunk& chunk : form.contents) {
        // The first BMHD of at least 20 bytes wins; a shorter one is passed over, so a later whole
        // one can still be taken.
        if (chunk.id == "BMHD" && !facts.bmhd && chunk.data.size() >= BMHD_BYTES) {
            facts.bmhd = ParseBitmapHeader(chunk.data.data());
        }
        if (IsTextChunk(chunk.id)) {
            const auto* bytes = reinterpret_cast<const char*>(chunk.data.data());
            facts.texts.push_back({chunk.id, std::string(bytes, strnlen(bytes, chunk.data.size()))});
        }
        // Headers and texts are handled above this line and so still count after BODY. Of several
        // CAMG or CMAP chunks before it, the last one stays.
        if (facts.body != nullptr) continue;  // the module reads no chunk after BODY
        if ((chunk.id == "CAMG" || chunk.id == "camg") && chunk.data.size() >= 4) {
            facts.camg = uint32_t{Be16(chunk.data.data())} << 16 | Be16(chunk.data.data() + 2);
        } else if (chunk.id == "CMAP" || chunk.id == "cmap") {
            facts.cmap = &chunk;
        } else if (chunk.id == "BODY" || chunk.id == "body") {
            facts.body = &chunk;
        }
    }
    return facts;
}

// Names follow the table's order, not the bits' order: 0x8004 gives "hires, interlaced".
std::string DisplayModeText(uint32_t camg) {
    struct Mode {
        uint32_t bit;
        const char* name;
    };
    constexpr Mode MODES[] = {
        {CAMG_HAM, "HAM"}, {CAMG_EHB, "extra half-brite"}, {CAMG_HIRES, "hires"},
        {CAMG_LACE, "interlaced"},
    };
    std::string text;
    for (const Mode& mode : MODES) {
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

bool HasNonSquareAspect(const BitmapHeader& bmhd) {
    const int x = bmhd.xAspect;
    const int y = bmhd.yAspect;
    // Multiplying avoids the rounding of a division: 10:11 passes, as 10 <= 44 and 11 <= 40, while
    // 1:5 fails, as 5 > 4.
    return x != 0 && y != 0 && x != y && x <= LARGEST_ASPECT_RATIO * y &&
           y <= LARGEST_ASPECT_RATIO * x;
}

}  // namespace tool
