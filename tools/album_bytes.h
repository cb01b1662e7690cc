// The bytes of a new multi-page file that the tool writes itself: the container header,
// and a single-image file kept whole as its first page.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace tool {

inline constexpr size_t CAT_HEADER_BYTES = 12;

// "CAT ", size (the bytes after this field), "ILBM".
std::array<uint8_t, CAT_HEADER_BYTES> CatHeader(uint32_t size);

// The container header and every byte of the file open as fd (read from offset 0), with
// a pad byte when its length is odd, into stream. Throws Failure, naming name.
void WriteAlbumOfOnePage(int fd, std::FILE* stream, const std::string& name);

}  // namespace tool
