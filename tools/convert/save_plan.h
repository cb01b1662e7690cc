// How a picture becomes an ILBM page: the depth, the colour table, and how each
// source pixel turns into the value the page stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/convert/colour_order.h"
#include "tools/images/image_shape.h"

namespace tool {

inline constexpr int TRUE_COLOR_DEPTH = 24;

enum class PixelRoute {
    Index,      // the source byte (palette index or grey level) is the stored value
    Lookup,     // the source colour's position among keys is the stored value
    TrueColor,  // 24 bits, from the source colour
};

struct SavePlan {
    int depth = TRUE_COLOR_DEPTH;
    PixelRoute route = PixelRoute::TrueColor;
    std::vector<Rgb> colorTable;  // 2^depth entries when depth is at most 8
    // Lookup: the source keys by stored value (NO_KEY for a value no pixel takes)
    std::vector<uint32_t> keys;
};

// The key of pixel x of a source row: its index, grey level or 0xRRGGBB. Inline:
// the lookup route asks it of every pixel, twice.
inline uint32_t PixelKey(const ImageShape& shape, const uint8_t* row, uint32_t x) {
    if (shape.kind != PixelKind::Rgb) return row[x];
    const uint8_t* pixel = row + size_t{3} * x;
    return uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2];
}

// The distinct keys of the whole picture and how they meet, or nothing when there are
// more than limit (at most 256). Reads the picture once more.
using Census = std::function<std::optional<ColourCensus>(size_t limit)>;

// The plan for shape at requestedDepth (1 to 8 or 24) or, without one, the smallest:
// an indexed picture the fewest planes that hold its palette, as it is; a grey or colour
// picture of at most 256 distinct colours the fewest planes that hold them, with its
// colour map in PackingOrder; any other 24 planes. Throws Failure, naming path, when
// the picture has more colours than the requested depth holds.
SavePlan PlanSave(const ImageShape& shape, std::optional<int> requestedDepth,
                  const Census& census, const std::string& path);

// Without a requested depth, for a picture that PlanSave gives a colour map of its own
// colours: the plan of a depth for every picture of its kind (8 planes with a grey ramp
// for grey, 24 for colour), which a small picture's few rows can pack smaller than the
// colour map costs.
std::optional<SavePlan> PlainPlan(const ImageShape& shape, std::optional<int> requestedDepth);

}  // namespace tool
