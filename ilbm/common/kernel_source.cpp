#include "ilbm/common/kernel_source.h"

#include "frame/protocol/result_codes.h"
#include "host/kernel.h"

int64_t KernelSource::ReadAt(int64_t offset, uint8_t* bytes, int32_t count) {
    if (offset > MAX_MEMBER_END || KernelSeek(handle_, int32_t(offset), KERNEL_SEEK_START) != offset) {
        return -1;
    }
    const int32_t got = KernelRead(handle_, bytes, uint32_t(count));
    return got < 0 ? -1 : got;
}

int32_t ReadCatMember(int32_t handle, CatMember* member) {
    uint8_t bytes[CONTAINER_HEADER_BYTES];
    const int32_t got = KernelRead(handle, bytes, CONTAINER_HEADER_BYTES);
    if (got == 0) return MEMBER_END;
    if (got != CONTAINER_HEADER_BYTES) return RESULT_READ_FAILED;
    *member = DecodeContainerHeader(bytes);
    return ClassifyMember(*member);
}
