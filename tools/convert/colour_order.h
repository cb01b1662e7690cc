// The order of a colour map chosen so that ByteRun1 packs the planes well: colours that
// sit side by side in the rows get stored values that differ in few bits, so each plane
// row changes seldom and runs grow long.
#pragma once

#include <cstdint>
#include <vector>

namespace tool {

// The distinct keys of a picture and how they meet along its rows.
struct ColourCensus {
    std::vector<uint32_t> keys;    // in the order first seen
    std::vector<uint64_t> counts;  // pixels of each key
    // neighbours[a * keys.size() + b]: how often key a is the left neighbour of key b.
    std::vector<uint64_t> neighbours;
};

// Marks a stored value that no colour of the picture takes.
inline constexpr uint32_t NO_KEY = UINT32_MAX;

// The census's keys in the order of their stored values, with NO_KEY for values left
// unused; as many as the fewest planes holding every key allow at most.
std::vector<uint32_t> PackingOrder(const ColourCensus& census);

}  // namespace tool
