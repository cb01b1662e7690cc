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

CatPageSearch FindCatPage(ByteSource& source, int64_t fileLength, int32_t wanted,
                          PageFormTest isPage) {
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
        if (kind != MEMBER_NOT_FORM && isPage(member.type)) {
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

int64_t FindFormChunk(ByteSource& source, int64_t formStart, uint32_t id) {
    uint8_t bytes[CONTAINER_HEADER_BYTES];
    if (source.ReadAt(formStart, bytes, CONTAINER_HEADER_BYTES) != CONTAINER_HEADER_BYTES) return -1;
    const CatMember form = DecodeContainerHeader(bytes);
    if (form.id != ID_FORM || form.evenSize < CONTAINER_TYPE_BYTES) return -1;
    const int64_t formEnd = MemberEnd(formStart, form);
    // Each step moves past a whole header, so the walk ends.
    for (int64_t position = formStart + CONTAINER_HEADER_BYTES;
         position + CHUNK_HEADER_BYTES <= formEnd;) {
        uint8_t header[CHUNK_HEADER_BYTES];
        if (source.ReadAt(position, header, CHUNK_HEADER_BYTES) != CHUNK_HEADER_BYTES) return -1;
        const ChunkHeader chunk = DecodeChunkHeader(header);
        const int64_t end = int64_t(ChunkEnd(uint64_t(position), chunk));
        if (int64_t(position + CHUNK_HEADER_BYTES + chunk.size) > formEnd) return -1;
        if (chunk.id == id) return position + CHUNK_HEADER_BYTES;
        position = end;
    }
    return -1;
}
