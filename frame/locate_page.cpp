#include <cstring>

#include "frame/page_maintenance.h"
#include "frame/result_codes.h"
#include "host/kernel.h"
#include "ilbm/common/chunk.h"

namespace {

struct MemberHeader {
    uint32_t id;
    uint32_t size;
    uint32_t type;
};

inline constexpr int32_t MEMBER_READ = 1;
inline constexpr int32_t MEMBER_FILE_END = 0;

// The 12-byte header of the member at position: read, end of file, or -7.
int32_t ReadMemberHeader(int32_t handle, int64_t position, MemberHeader* header) {
    if (KernelSeek(handle, int32_t(position), KERNEL_SEEK_START) != position) {
        return RESULT_READ_FAILED;
    }
    uint8_t bytes[CONTAINER_HEADER_BYTES];
    const int32_t got = KernelRead(handle, bytes, CONTAINER_HEADER_BYTES);
    if (got == 0) return MEMBER_FILE_END;
    if (got != CONTAINER_HEADER_BYTES) return RESULT_READ_FAILED;
    SwapChunkWords(bytes, CONTAINER_HEADER_BYTES);
    std::memcpy(header, bytes, sizeof *header);
    return MEMBER_READ;
}

bool IsPage(const MemberHeader& header) {
    return header.id == ID_FORM && header.type == ID_ILBM;
}

}  // namespace

int32_t LocatePage(int32_t handle, int32_t k, int32_t* start, int32_t* last) {
    const int32_t fileEnd = KernelSeek(handle, 0, KERNEL_SEEK_END);
    if (fileEnd < 0) return RESULT_READ_FAILED;
    const int32_t wanted = k == 0 ? 1 : k;
    int32_t count = 0;
    int64_t pageEnd = 0;
    // An 8-byte tail at the end of the container is not a member, as for the reader.
    for (int64_t position = CONTAINER_HEADER_BYTES;
         count != wanted && position != int64_t(fileEnd) - CHUNK_HEADER_BYTES;) {
        MemberHeader header{};
        const int32_t got = ReadMemberHeader(handle, position, &header);
        if (got == MEMBER_FILE_END) break;
        if (got != MEMBER_READ) return RESULT_READ_FAILED;
        const uint64_t evenSize = EvenChunkSize(header.size);
        // In 64 bits a member always ends after its own header: the walk only goes forward.
        const int64_t memberEnd = position + CHUNK_HEADER_BYTES + int64_t(evenSize);
        if (memberEnd > INT32_MAX) return RESULT_READ_FAILED;
        if (IsPage(header)) {
            // A page too short to hold its own type would be classified from foreign bytes.
            if (evenSize < 4) return RESULT_READ_FAILED;
            ++count;
            *start = int32_t(position);
            pageEnd = memberEnd;
        }
        position = memberEnd;
    }
    if (count == 0) {
        *last = 0;
        return RESULT_NO_PAGE;
    }
    *last = int32_t(pageEnd - 1);
    return count;
}
