// A small ILBM writer for tests: chunks, pages and containers as bytes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace test {

using Bytes = std::vector<uint8_t>;

Bytes Be16(uint16_t value);
Bytes Be32(uint32_t value);
Bytes Text(const std::string& text);  // the characters, without a terminator
Bytes Concat(std::initializer_list<Bytes> parts);

// A chunk: id, size (the data's length, odd or not), data and, for an odd
// length, a zero pad byte. sizeOverride, when given, is written as the size.
Bytes Chunk(const char* id, const Bytes& data);
Bytes ChunkWithSize(const char* id, uint32_t size, const Bytes& data);

// A container: id, size (4 + contents), type, contents.
Bytes Container(const char* id, const char* type, std::initializer_list<Bytes> contents);
Bytes Form(std::initializer_list<Bytes> chunks);  // FORM ILBM
Bytes Cat(std::initializer_list<Bytes> members);  // CAT  ILBM

struct Bmhd {
    uint16_t width = 16;
    uint16_t height = 1;
    uint8_t planes = 1;
    uint8_t masking = 0;
    uint8_t compression = 0;
};
inline Bmhd Shape(uint16_t width, uint16_t height, uint8_t planes, uint8_t compression = 0,
                  uint8_t masking = 0) {
    return Bmhd{width, height, planes, masking, compression};
}
Bytes BmhdChunk(const Bmhd& bmhd);
Bytes CmapChunk(const std::vector<uint32_t>& rgb);  // 0xRRGGBB entries
Bytes CamgChunk(uint32_t modes);
inline constexpr uint32_t CAMG_HAM = 0x800;
inline constexpr uint32_t CAMG_EHB = 0x80;

// One stored (uncompressed) file row per pixel row: pixel values spread over
// the planes, plane 0 first, each plane row padded to whole 16-bit words.
Bytes PlanarRows(const std::vector<std::vector<uint32_t>>& pixels, uint16_t width, int planes);

// A whole single-page file: BMHD, optional CMAP and CAMG, BODY.
Bytes SimplePage(const Bmhd& bmhd, const Bytes& body, const std::vector<uint32_t>* cmap = nullptr,
                 const uint32_t* camg = nullptr);

}  // namespace test
