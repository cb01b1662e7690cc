#include "ilbm/structure/cat_members.h"

namespace {

// The member header at position: its kind, MEMBER_END, or -1 when it cannot be read.
int32_t MemberAt(ByteSource& source, int64_t position, CatMember* member) {
    uint8_t bytes[CONTAINER_HEADER_BYTES];
    const int64_t got = source.ReadAt(position, bytes, CONTAINER_HEADER_BYTES);
    if (got == 0) return MEMBER_END;
    if (got != CONTAINER_HEADER_BYTES) return -1;
    *member = DecodeContainerHeader(bytes);
    return ClassifyMember(*member);
}

}  // namespace

CatPageSearch FindCatPage(ByteSource& source, int64_t fileLength, int32_t wanted) {
    CatPageSearch search{0, -1, 0, CONTAINER_HEADER_BYTES, CatWalkEnd::membersEnd};
    int64_t position = CONTAINER_HEADER_BYTES;
    const auto stop = [&search, &position](CatWalkEnd end) {
        search.end = end;
        search.stoppedAt = position;
        return search;
    };
    while (search.pagesFound != wanted && position != CatMembersEnd(fileLength)) {
        CatMember member{};
        const int32_t kind = MemberAt(source, position, &member);
        if (kind == MEMBER_END) return stop(CatWalkEnd::fileEnd);
        if (kind < 0) return stop(CatWalkEnd::unreadable);
        // In 64 bits a member always ends after its own header: the walk only goes forward.
        const int64_t memberEnd = MemberEnd(position, member);
        if (memberEnd > MAX_MEMBER_END) return stop(CatWalkEnd::unreachable);
        if (kind == MEMBER_FORM_ILBM) {
            // A page too short to hold its own type would be classified from foreign bytes.
            if (member.evenSize < CONTAINER_TYPE_BYTES) return stop(CatWalkEnd::pageTooShort);
            ++search.pagesFound;
            search.pageStart = position;
            search.pageEnd = memberEnd;
        }
        position = memberEnd;
    }
    search.stoppedAt = position;
    if (search.pagesFound == wanted) search.end = CatWalkEnd::found;
    return search;
}
