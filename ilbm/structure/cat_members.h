// The members of a CAT, one 12-byte header at a time: the reader counts pages
// with it, page maintenance finds them with it, and the command finds where an
// edit begins with it.
#pragma once

#include <cstdint>

#include "ilbm/structure/iff_chunks.h"
#include "ilbm/structure/ilbm_records.h"

// "CAT ", its size, its type, then the members.
inline constexpr int32_t CAT_SIZE_OFFSET = CONTAINER_SIZE_OFFSET;
inline constexpr int32_t CAT_HEADER_BYTES = CONTAINER_HEADER_BYTES;

// What a member header says it is.
inline constexpr int32_t MEMBER_FORM_ILBM = 1;
inline constexpr int32_t MEMBER_NOT_FORM = 2;
inline constexpr int32_t MEMBER_FORM_OTHER = 3;
inline constexpr int32_t MEMBER_END = 4;  // the file ends where the header would start

using CatMember = ContainerHeader;

constexpr int32_t ClassifyMember(const CatMember& member) {
    if (member.id != ID_FORM) return MEMBER_NOT_FORM;
    return member.type == ID_ILBM ? MEMBER_FORM_ILBM : MEMBER_FORM_OTHER;
}

// Where the member whose header starts at position ends: past its own header,
// whatever its size field says.
constexpr int64_t MemberEnd(int64_t position, const CatMember& member) {
    return position + CHUNK_HEADER_BYTES + int64_t(member.evenSize);
}

// Where the members of a CAT that fills a file of fileLength bytes end: an
// 8-byte tail at the end of the container is not a member.
constexpr int64_t CatMembersEnd(int64_t fileLength) { return fileLength - CHUNK_HEADER_BYTES; }

// Files are addressed by signed 32-bit offsets: a member ending beyond this
// cannot be reached.
inline constexpr int64_t MAX_MEMBER_END = INT32_MAX;

// Bytes at an offset of a file, however it is held.
class ByteSource {
public:
    // Answers the bytes read (0 at the end of the file), or -1 when offset cannot
    // be reached.
    virtual int64_t ReadAt(int64_t offset, uint8_t* bytes, int32_t count) = 0;

protected:
    ~ByteSource() = default;
};

enum class CatWalkEnd : uint8_t {
    found,         // the page asked for
    membersEnd,    // the last member ends where the members end
    fileEnd,       // no byte where the next header would start
    unreadable,    // a header cut short, or a read or seek failed
    unreachable,   // a member ends beyond MAX_MEMBER_END
    pageTooShort,  // a page too short to hold its own type
};

struct CatPageSearch {
    int32_t pagesFound;
    int64_t pageStart;  // the last page found, the one asked for when found; -1 for none
    int64_t pageEnd;    // where that page ends
    int64_t stoppedAt;  // the header position the walk stopped at
    CatWalkEnd end;
};

// Which FORM types a reading numbers as pages (IsIlbmForm, IsPictureForm): a
// module's edits number pages with the test its reading uses.
using PageFormTest = bool (*)(uint32_t formType);

// Walks the members of the CAT that opens a file of fileLength bytes, from
// offset 12, up to page `wanted` (from 1; below 1: every page), counting the
// FORMs whose type isPage takes.
CatPageSearch FindCatPage(ByteSource& source, int64_t fileLength, int32_t wanted,
                          PageFormTest isPage = IsIlbmForm);

// The data offset of the first chunk with this id in the FORM whose header starts
// at formStart, when the chunk lies wholly inside the FORM; -1 otherwise.
int64_t FindFormChunk(ByteSource& source, int64_t formStart, uint32_t id);
