#include "frame/page_maintenance.h"
#include "frame/result_codes.h"
#include "host/kernel.h"
#include "ilbm/common/cat_members.h"

namespace {

// The 12-byte header of the member at position: its kind, MEMBER_END, or -7.
int32_t ReadMemberAt(int32_t handle, int64_t position, CatMember* member) {
    if (KernelSeek(handle, int32_t(position), KERNEL_SEEK_START) != position) {
        return RESULT_READ_FAILED;
    }
    return ReadCatMember(handle, member);
}

}  // namespace

int32_t LocatePage(int32_t handle, int32_t k, int32_t* start, int32_t* last) {
    const int32_t fileEnd = KernelSeek(handle, 0, KERNEL_SEEK_END);
    if (fileEnd < 0) return RESULT_READ_FAILED;
    const int32_t wanted = k == 0 ? 1 : k;
    int32_t count = 0;
    int64_t pageEnd = 0;
    for (int64_t position = CONTAINER_HEADER_BYTES;
         count != wanted && position != CatMembersEnd(fileEnd);) {
        CatMember member{};
        const int32_t kind = ReadMemberAt(handle, position, &member);
        if (kind == MEMBER_END) break;
        if (kind < 0) return RESULT_READ_FAILED;
        const uint64_t evenSize = member.evenSize;
        // In 64 bits a member always ends after its own header: the walk only goes forward.
        const int64_t memberEnd = position + CHUNK_HEADER_BYTES + int64_t(evenSize);
        if (memberEnd > INT32_MAX) return RESULT_READ_FAILED;
        if (kind == MEMBER_FORM_ILBM) {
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
