#include "ilbm/structure/iff_chunks.h"

#include <utility>

void SwapChunkWords(void* buffer, uint32_t length) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (uint32_t group = 0; group + 4 <= length; group += 4) {
        std::swap(bytes[group], bytes[group + 3]);
        std::swap(bytes[group + 1], bytes[group + 2]);
    }
}

ContainerHeader DecodeContainerHeader(const uint8_t (&bytes)[CONTAINER_HEADER_BYTES]) {
    return ContainerHeader{LoadBe32(bytes), EvenChunkSize(LoadBe32(bytes + 4)),
                           LoadBe32(bytes + 8)};
}

ChunkHeader DecodeChunkHeader(const uint8_t (&bytes)[CHUNK_HEADER_BYTES]) {
    const uint32_t size = LoadBe32(bytes + 4);
    return ChunkHeader{LoadBe32(bytes), size, EvenChunkSize(size)};
}
