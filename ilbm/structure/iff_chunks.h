// Chunk identifiers, chunk and container headers, sizes and byte order: the IFF
// structure every reader and writer of these files shares.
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
inline constexpr uint32_t ID_PROP = ChunkId("PROP");

inline constexpr int32_t CHUNK_HEADER_BYTES = 8;
inline constexpr int32_t CONTAINER_HEADER_BYTES = 12;
inline constexpr int32_t CONTAINER_TYPE_BYTES = 4;  // counted in the container's size field
inline constexpr int32_t CONTAINER_SIZE_OFFSET = 4;

// FORM, CAT , LIST and PROP hold a type and then chunks or members.
constexpr bool IsContainerId(uint32_t id) {
    return id == ID_FORM || id == ID_CAT || id == ID_LIST || id == ID_PROP;
}

// Whether id is four printable ASCII characters not starting with a blank, as
// every chunk id is.
constexpr bool IsValidChunkId(uint32_t id) {
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t c = (id >> shift) & 0xFFu;
        if (c < 0x20 || c > 0x7E) return false;
    }
    return (id >> 24) != ' ';
}

// An odd chunk size is followed by a pad byte: the size that counts is even.
constexpr uint64_t EvenChunkSize(uint32_t size) {
    return uint64_t(size) + (size & 1u);
}

// The 12 bytes that open a FORM, CAT or LIST: id, size field, type.
struct ContainerHeader {
    uint32_t id;
    uint64_t evenSize;  // the size field rounded up to even; it counts the type
    uint32_t type;
    uint32_t size;      // the size field as stored
};

// Decodes a container header as the file holds it.
ContainerHeader DecodeContainerHeader(const uint8_t (&bytes)[CONTAINER_HEADER_BYTES]);
// The 12 bytes of a container header with this id, size field and type.
void EncodeContainerHeader(uint32_t id, uint32_t size, uint32_t type,
                           uint8_t (&bytes)[CONTAINER_HEADER_BYTES]);

// The 8 bytes that open a chunk: id and size field.
struct ChunkHeader {
    uint32_t id;
    uint32_t size;      // as stored
    uint64_t evenSize;  // rounded up to even: the distance to the next chunk's header
};

ChunkHeader DecodeChunkHeader(const uint8_t (&bytes)[CHUNK_HEADER_BYTES]);

// Where the chunk whose header starts at offset ends: the next header's offset.
constexpr uint64_t ChunkEnd(uint64_t offset, const ChunkHeader& header) {
    return offset + CHUNK_HEADER_BYTES + header.evenSize;
}

// Big-endian fields, as IFF stores them.
constexpr uint32_t LoadBe16(const uint8_t* in) { return uint32_t(in[0]) << 8 | uint32_t(in[1]); }
constexpr uint32_t LoadBe32(const uint8_t* in) {
    return uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | uint32_t(in[3]);
}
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
