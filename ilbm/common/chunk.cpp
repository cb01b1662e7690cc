#include "ilbm/common/chunk.h"

#include <cstring>
#include <utility>

#include "frame/result_codes.h"
#include "host/kernel.h"
#include "ilbm/common/cat_members.h"

void SwapChunkWords(void* buffer, uint32_t length) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    for (uint32_t group = 0; group + 4 <= length; group += 4) {
        std::swap(bytes[group], bytes[group + 3]);
        std::swap(bytes[group + 1], bytes[group + 2]);
    }
}

ContainerHeader DecodeContainerHeader(const uint8_t (&bytes)[CONTAINER_HEADER_BYTES]) {
    uint8_t words[CONTAINER_HEADER_BYTES];
    std::memcpy(words, bytes, sizeof words);
    SwapChunkWords(words, CONTAINER_HEADER_BYTES);
    uint32_t fields[3];
    std::memcpy(fields, words, sizeof fields);
    return ContainerHeader{fields[0], EvenChunkSize(fields[1]), fields[2]};
}

int32_t ReadCatMember(int32_t handle, CatMember* member) {
    uint8_t bytes[CONTAINER_HEADER_BYTES];
    const int32_t got = KernelRead(handle, bytes, CONTAINER_HEADER_BYTES);
    if (got == 0) return MEMBER_END;
    if (got != CONTAINER_HEADER_BYTES) return RESULT_READ_FAILED;
    *member = DecodeContainerHeader(bytes);
    if (member->id != ID_FORM) return MEMBER_NOT_FORM;
    return member->type == ID_ILBM ? MEMBER_FORM_ILBM : MEMBER_FORM_OTHER;
}
