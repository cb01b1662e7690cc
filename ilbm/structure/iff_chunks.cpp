#include "ilbm/structure/iff_chunks.h"

ContainerHeader DecodeContainerHeader(const uint8_t (&bytes)[CONTAINER_HEADER_BYTES]) {
    const uint32_t size = LoadBe32(bytes + 4);
    return ContainerHeader{LoadBe32(bytes), EvenChunkSize(size), LoadBe32(bytes + 8), size};
}

ChunkHeader DecodeChunkHeader(const uint8_t (&bytes)[CHUNK_HEADER_BYTES]) {
    const uint32_t size = LoadBe32(bytes + 4);
    return ChunkHeader{LoadBe32(bytes), size, EvenChunkSize(size)};
}

void EncodeContainerHeader(uint32_t id, uint32_t size, uint32_t type,
                           uint8_t (&bytes)[CONTAINER_HEADER_BYTES]) {
    StoreBe32(bytes, id);
    StoreBe32(bytes + CONTAINER_SIZE_OFFSET, size);
    StoreBe32(bytes + CHUNK_HEADER_BYTES, type);
}
