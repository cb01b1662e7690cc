// Multi-page files for tests: distinct pages of chosen lengths, containers of
// any members, and the checks every edited container must pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ilbm_builder.h"

namespace test {

// A real page, 16 pixels wide with two colours; rows and seed make its length
// (about 2 bytes a row plus 62) and its pixels.
inline Bytes NumberedPage(int seed, int rows) {
    std::vector<std::vector<uint32_t>> pixels(size_t(rows), std::vector<uint32_t>(16));
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < 16; ++x) {
            pixels[size_t(y)][size_t(x)] = uint32_t((x * seed + y) / 3 % 2);
        }
    }
    const std::vector<uint32_t> cmap = {0x102030u * uint32_t(seed % 7), 0xf0e0d0u};
    Bmhd bmhd;
    bmhd.height = uint16_t(rows);
    return SimplePage(bmhd, PlanarRows(pixels, 16, 1), &cmap);
}

inline Bytes Joined(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// "CAT ", the length of what follows the size field, "ILBM", the members as they are.
inline Bytes CatOf(const std::vector<Bytes>& members) {
    const Bytes body = Joined(members);
    return Concat({Text("CAT "), Be32(uint32_t(body.size() + 4)), Text("ILBM"), body});
}

inline uint32_t CatSizeField(const Bytes& file) {
    if (file.size() < 8) return 0;
    return uint32_t(file[4]) << 24 | uint32_t(file[5]) << 16 | uint32_t(file[6]) << 8 | file[7];
}

}  // namespace test
