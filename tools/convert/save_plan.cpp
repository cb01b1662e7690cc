/*
 * Chooses a page's depth and colour table and the route from source pixels to stored values.
 * PlanSave settles what it can from the shape alone and calls the census, which reads the whole
 * picture, only when colours must be counted. Index and lookup plans are both built by IndexPlan,
 * which gives their table 2^depth entries; a lookup plan adds keys in the order of that table. A
 * default SavePlan stands for 24 planes.
 */
#include "tools/convert/save_plan.h"

#include "tools/common/tool_errors.h"

namespace tool {

namespace {

constexpr int GREY_DEPTH = 8;

// 5 colours give 3 bits, as 4 is too few and 8 is enough; 0 to 2 colours give 1. The count stops
// at 8.
int FewestBitsFor(size_t colors) {
    int bits = 1;
    while (bits < 8 && (size_t{1} << bits) < colors) ++bits;
    return bits;
}

Rgb KeyColor(const ImageShape& shape, uint32_t key) {
    switch (shape.kind) {
        case PixelKind::Indexed: return key < shape.palette.size() ? shape.palette[key] : Rgb{};
        case PixelKind::Grey: {
            const auto grey = static_cast<uint8_t>(key);
            return {grey, grey, grey};
        }
        default:
            // Undoes PixelKey: 0x102030 gives red 0x10, green 0x20 and blue 0x30.
            return {static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
                    static_cast<uint8_t>(key)};
    }
}

// Entry g is grey g, so a grey source byte can be stored unchanged and no census is needed.
std::vector<Rgb> GreyRamp() {
    std::vector<Rgb> ramp(256);
    for (int level = 0; level < 256; ++level) {
        const auto grey = static_cast<uint8_t>(level);
        ramp[static_cast<size_t>(level)] = {grey, grey, grey};
    }
    return ramp;
}

SavePlan IndexPlan(int depth, std::vector<Rgb> table) {
    SavePlan plan;
    plan.depth = depth;
    plan.route = PixelRoute::Index;
    plan.colorTable = std::move(table);
    plan.colorTable.resize(size_t{1} << depth);  // black beyond the picture's colours
    return plan;
}

[[noreturn]] void RefuseColors(const std::string& path, int depth) {
    const size_t most = size_t{1} << depth;
    std::string advice =
        depth < 8 ? "give a larger --depth (up to 8), or --depth 24" : "use --depth 24";
    throw Failure(path + ": the image has more than " + std::to_string(most) + " colours, and " +
                  std::to_string(depth) + (depth == 1 ? " plane holds " : " planes hold ") +
                  "at most " + std::to_string(most) + ": " + advice +
                  " (colours are never reduced)");
}

SavePlan LookupPlan(const ImageShape& shape, int depth, const ColourCensus& census) {
    std::vector<uint32_t> keys = PackingOrder(census);
    std::vector<Rgb> table;
    // Entry i must be the colour of keys[i], so a NO_KEY place gets a black entry instead of being
    // skipped.
    for (const uint32_t key : keys) table.push_back(key == NO_KEY ? Rgb{} : KeyColor(shape, key));
    SavePlan plan = IndexPlan(depth, std::move(table));
    plan.route = PixelRoute::Lookup;
    plan.keys = std::move(keys);
    return plan;
}

}  // namespace

SavePlan PlanSave(const ImageShape& shape, std::optional<int> requestedDepth,
                  const Census& census, const std::string& path) {
    const bool indexed = shape.kind == PixelKind::Indexed;
    const bool grey = shape.kind == PixelKind::Grey;
    if (!requestedDepth) {
        if (indexed) return IndexPlan(FewestBitsFor(shape.palette.size()), shape.palette);
        const std::optional<ColourCensus> colours = census(size_t{1} << GREY_DEPTH);
        // More than 256 distinct colours fit no colour table, which leaves 24 planes.
        if (!colours) return SavePlan{};
        return LookupPlan(shape, FewestBitsFor(colours->keys.size()), *colours);
    }
    const int depth = *requestedDepth;
    if (depth == TRUE_COLOR_DEPTH) return SavePlan{};
    // A larger palette goes on to the census: 20 entries at depth 4 still work if the pixels use
    // at most 16 of them.
    if (indexed && shape.palette.size() <= (size_t{1} << depth)) {
        return IndexPlan(depth, shape.palette);
    }
    if (grey && depth == GREY_DEPTH) return IndexPlan(GREY_DEPTH, GreyRamp());
    const std::optional<ColourCensus> colours = census(size_t{1} << depth);
    if (!colours) RefuseColors(path, depth);
    return LookupPlan(shape, depth, *colours);
}

std::optional<SavePlan> PlainPlan(const ImageShape& shape, std::optional<int> requestedDepth) {
    if (requestedDepth || shape.kind == PixelKind::Indexed) return std::nullopt;
    if (shape.kind == PixelKind::Grey) return IndexPlan(GREY_DEPTH, GreyRamp());
    return SavePlan{};
}

}  // namespace tool
