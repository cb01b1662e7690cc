/*
 * Splits the bytes of a "CAT " file into its members by following their size fields, and gives
 * nothing as soon as one does not fit.
 */
#include "fuzz/cat_members.h"

#include <cstdint>
#include <cstring>

namespace fuzz {

namespace {

constexpr size_t HEADER_BYTES = 12;

uint32_t Be32At(const Bytes& file, size_t at) {
    return uint32_t(file[at]) << 24 | uint32_t(file[at + 1]) << 16 | uint32_t(file[at + 2]) << 8 |
           uint32_t(file[at + 3]);
}

// Widened to 64 bits so that rounding 0xFFFFFFFF up gives 0x100000000 and not 0; a size of 5 gives
// 6.
uint64_t EvenSizeAt(const Bytes& file, size_t at) {
    const uint64_t size = Be32At(file, at);
    return size + (size & 1u);
}

bool IdAt(const Bytes& file, size_t at, const char* id) {
    return std::memcmp(file.data() + at, id, 4) == 0;
}

}  // namespace

std::optional<CatWalk> WholeCatMembers(const Bytes& file) {
    if (file.size() < HEADER_BYTES || !IdAt(file, 0, "CAT ")) return std::nullopt;
    const uint64_t walkEnd = EvenSizeAt(file, 4);
    // In a 60-byte file the size field must say 52. A member ending at 52 stops the walk with a
    // tail; otherwise it goes on to 60.
    if (walkEnd + 8 != file.size()) return std::nullopt;
    CatWalk walk;
    std::vector<CatMember>& members = walk.members;
    size_t position = HEADER_BYTES;
    while (position != file.size()) {
        if (position + HEADER_BYTES > file.size()) return std::nullopt;
        const uint64_t evenSize = EvenSizeAt(file, position + 4);
        const uint64_t end = position + 8 + evenSize;
        const bool page = IdAt(file, position, "FORM") && IdAt(file, position + 8, "ILBM");
        // Each accepted member moves the walk on by at least 8 bytes, so the loop ends.
        if (end > file.size() || (page && evenSize < 4)) return std::nullopt;
        members.push_back({position, size_t(end), page});
        position = size_t(end);
        if (position == walkEnd) {
            walk.tail = true;
            break;
        }
    }
    return walk;
}

}  // namespace fuzz
