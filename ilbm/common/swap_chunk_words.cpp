#include "ilbm/common/chunk.h"

#include <utility>

void SwapChunkWords(void* buffer, uint32_t length) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (uint32_t group = 0; group + 4 <= length; group += 4) {
        std::swap(bytes[group], bytes[group + 3]);
        std::swap(bytes[group + 1], bytes[group + 2]);
    }
}
