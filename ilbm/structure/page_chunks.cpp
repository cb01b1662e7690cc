#include "ilbm/structure/page_chunks.h"

#include <cstring>

namespace {

// Beyond this a pixel's shape is taken for a wrong field, not a display.
constexpr int LARGEST_ASPECT_RATIO = 4;

bool IsTextChunk(const std::string& id) {
    return id == "NAME" || id == "AUTH" || id == "ANNO" || id == "(c) ";
}

bool IsOneOf(const std::string& id, uint32_t upper, uint32_t lower) {
    return id == IdText(upper) || id == IdText(lower);
}

std::optional<BitmapHeader> BitmapHeaderOf(const IffChunk& chunk) {
    if (chunk.data.size() < size_t(BMHD_BYTES)) return std::nullopt;
    uint8_t fields[BMHD_BYTES];
    std::memcpy(fields, chunk.data.data(), sizeof fields);
    return DecodeBitmapHeader(fields);
}

}  // namespace

PageFacts ReadPageFacts(const IffChunk& form) {
    PageFacts facts;
    for (const IffChunk& chunk : form.contents) {
        if (chunk.id == IdText(ID_BMHD) && !facts.bmhd) facts.bmhd = BitmapHeaderOf(chunk);
        if (IsTextChunk(chunk.id)) {
            const auto* bytes = reinterpret_cast<const char*>(chunk.data.data());
            facts.texts.push_back({chunk.id, std::string(bytes, strnlen(bytes, chunk.data.size()))});
        }
        if (facts.body != nullptr) continue;  // the module reads no chunk after BODY
        if (IsOneOf(chunk.id, ID_CAMG, ID_CAMG_LOWER) && chunk.data.size() >= CAMG_BYTES) {
            facts.camg = DecodeDisplayModes(chunk.data.data(), CAMG_BYTES);
        } else if (IsOneOf(chunk.id, ID_CMAP, ID_CMAP_LOWER)) {
            facts.cmap = &chunk;
        } else if (IsOneOf(chunk.id, ID_BODY, ID_BODY_LOWER)) {
            facts.body = &chunk;
        }
    }
    return facts;
}

bool HasNonSquareAspect(const BitmapHeader& bmhd) {
    const int x = bmhd.xAspect;
    const int y = bmhd.yAspect;
    return x != 0 && y != 0 && x != y && x <= LARGEST_ASPECT_RATIO * y &&
           y <= LARGEST_ASPECT_RATIO * x;
}
