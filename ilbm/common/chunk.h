// Chunk identifiers, sizes and byte order, shared by the reading and writing sides.
#pragma once

#include <cstdint>

// A chunk identifier: four ASCII bytes as one big-endian number.
constexpr uint32_t ChunkId(const char (&text)[5]) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
           (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}

inline constexpr uint32_t ID_FORM = ChunkId("FORM");
inline constexpr uint32_t ID_CAT = ChunkId("CAT ");
inline constexpr uint32_t ID_LIST = ChunkId("LIST");
inline constexpr uint32_t ID_ILBM = ChunkId("ILBM");
inline constexpr uint32_t ID_BMHD = ChunkId("BMHD");
inline constexpr uint32_t ID_CMAP = ChunkId("CMAP");
inline constexpr uint32_t ID_CMAP_LOWER = ChunkId("cmap");
inline constexpr uint32_t ID_CAMG = ChunkId("CAMG");
inline constexpr uint32_t ID_CAMG_LOWER = ChunkId("camg");
inline constexpr uint32_t ID_BODY = ChunkId("BODY");
inline constexpr uint32_t ID_BODY_LOWER = ChunkId("body");

inline constexpr int32_t CHUNK_HEADER_BYTES = 8;
inline constexpr int32_t CONTAINER_HEADER_BYTES = 12;

// Reverses the four bytes of each whole 4-byte group, in place: file order to
// host order and back. A trailing group of fewer than 4 bytes is left alone.
void SwapChunkWords(void* buffer, uint32_t length);

// An odd chunk size is followed by a pad byte: the size that counts is even.
constexpr uint64_t EvenChunkSize(uint32_t size) {
    return uint64_t(size) + (size & 1u);
}

// The 12 bytes that open a FORM, CAT or LIST: id, size field, type.
struct ContainerHeader {
    uint32_t id;
    uint64_t evenSize;  // the size field rounded up to even; it counts the type
    uint32_t type;
};

// Decodes a container header as the file holds it.
ContainerHeader DecodeContainerHeader(const uint8_t (&bytes)[CONTAINER_HEADER_BYTES]);

// Big-endian fields, as IFF stores them.
inline void StoreBe16(uint8_t* out, uint32_t value) {
    out[0] = uint8_t(value >> 8);
    out[1] = uint8_t(value);
}
inline void StoreBe32(uint8_t* out, uint32_t value) {
    out[0] = uint8_t(value >> 24);
    out[1] = uint8_t(value >> 16);
    out[2] = uint8_t(value >> 8);
    out[3] = uint8_t(value);
}
