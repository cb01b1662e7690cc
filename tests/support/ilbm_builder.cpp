/*
 * Builds ILBM files as byte vectors from the inside out: the Be16, Be32 and Text pieces become
 * chunks, and Container wraps chunks or members behind an id, size and type. SimplePage joins
 * these steps into a whole page. Sizes come from the real data except in ChunkWithSize, which
 * writes the size it is given, so tests can build files whose headers are false.
 */
#include "tests/support/ilbm_builder.h"

#include <cstring>

#include "frame/protocol/format_info.h"

namespace test {

Bytes Be16(uint16_t value) { return {uint8_t(value >> 8), uint8_t(value)}; }

Bytes Be32(uint32_t value) {
    return {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes ChunkWithSize(const char* id, uint32_t size, const Bytes& data) {
    // Takes exactly four characters, so id must have that many; shorter names are padded with a
    // space, as in "CAT ".
    Bytes out = Concat({Text(std::string(id, 4)), Be32(size), data});
    // The pad follows the real length of the data, whatever size was written, and is not counted
    // in it.
    if (data.size() % 2 != 0) out.push_back(0);
    return out;
}

Bytes Chunk(const char* id, const Bytes& data) {
    return ChunkWithSize(id, uint32_t(data.size()), data);
}

Bytes Container(const char* id, const char* type, std::initializer_list<Bytes> contents) {
    Bytes body = Text(std::string(type, 4));
    for (const Bytes& part : contents) body.insert(body.end(), part.begin(), part.end());
    Bytes out = Concat({Text(std::string(id, 4)), Be32(uint32_t(body.size())), body});
    if (body.size() % 2 != 0) out.push_back(0);
    return out;
}

Bytes Form(std::initializer_list<Bytes> chunks) { return Container("FORM", "ILBM", chunks); }

Bytes Cat(std::initializer_list<Bytes> members) { return Container("CAT ", "ILBM", members); }

Bytes BmhdChunk(const Bmhd& bmhd) {
    Bytes data = Concat({Be16(bmhd.width), Be16(bmhd.height), Be16(0), Be16(0)});
    data.push_back(bmhd.planes);
    data.push_back(bmhd.masking);
    data.push_back(bmhd.compression);
    data.push_back(0);
    // The inner braces make a vector of the two bytes 1 and 1. With them the chunk's data comes to
    // 8 + 4 + 8 = 20 bytes.
    Bytes rest = Concat({Be16(0), {1, 1}, Be16(bmhd.width), Be16(bmhd.height)});
    data.insert(data.end(), rest.begin(), rest.end());
    return Chunk("BMHD", data);
}

Bytes CmapChunk(const std::vector<uint32_t>& rgb) {
    Bytes data;
    for (uint32_t entry : rgb) {
        data.push_back(uint8_t(entry >> 16));
        data.push_back(uint8_t(entry >> 8));
        data.push_back(uint8_t(entry));
    }
    return Chunk("CMAP", data);
}

Bytes CamgChunk(uint32_t modes) { return Chunk("CAMG", Be32(modes)); }

Bytes PlanarRows(const std::vector<std::vector<uint32_t>>& pixels, uint16_t width, int planes) {
    const size_t planeRowBytes = size_t(PlaneRowBytes(width));
    Bytes out;
    for (const std::vector<uint32_t>& row : pixels) {
        Bytes fileRow(planeRowBytes * size_t(planes), 0);
        // Missing pixels stay 0 and those past the padded row are dropped: a width of 10 has room
        // for 16.
        for (size_t x = 0; x < row.size() && x < planeRowBytes * 8; ++x) {
            for (int k = 0; k < planes; ++k) {
                if ((row[x] >> k) & 1u) {
                    // The leftmost pixel is the highest bit. At width 16, pixel 10 of plane 1 sets
                    // 0x20 in byte 1 * 2 + 1 = 3.
                    fileRow[size_t(k) * planeRowBytes + x / 8] |= uint8_t(0x80u >> (x % 8));
                }
            }
        }
        out.insert(out.end(), fileRow.begin(), fileRow.end());
    }
    return out;
}

// A null cmap or camg leaves that chunk out. With neither, a four-byte body gives 12 + 28 + 12 =
// 52 bytes.
Bytes SimplePage(const Bmhd& bmhd, const Bytes& body, const std::vector<uint32_t>* cmap,
                 const uint32_t* camg) {
    Bytes chunks = BmhdChunk(bmhd);
    if (cmap != nullptr) {
        Bytes c = CmapChunk(*cmap);
        chunks.insert(chunks.end(), c.begin(), c.end());
    }
    if (camg != nullptr) {
        Bytes c = CamgChunk(*camg);
        chunks.insert(chunks.end(), c.begin(), c.end());
    }
    Bytes b = Chunk("BODY", body);
    chunks.insert(chunks.end(), b.begin(), b.end());
    return Form({chunks});
}

}  // namespace test
