#include <cstring>

#include "frame/result_codes.h"
#include "host/kernel.h"
#include "ilbm/common/chunk.h"
#include "ilbm/read/header_reader.h"

int32_t ReadNextChunkHeader(int32_t handle, int64_t* remaining) {
    uint8_t bytes[CONTAINER_HEADER_BYTES];
    const int32_t got = KernelRead(handle, bytes, CONTAINER_HEADER_BYTES);
    if (got == 0) return MEMBER_END;
    if (got != CONTAINER_HEADER_BYTES) return RESULT_READ_FAILED;
    SwapChunkWords(bytes, CONTAINER_HEADER_BYTES);
    uint32_t words[3];
    std::memcpy(words, bytes, sizeof words);
    // The type field is counted in the size: the member ends this far past it.
    *remaining = int64_t(EvenChunkSize(words[1])) - 4;
    if (words[0] != ID_FORM) return MEMBER_NOT_FORM;
    return words[2] == ID_ILBM ? MEMBER_FORM_ILBM : MEMBER_FORM_OTHER;
}
