// The walk over a CAT's members, one header at a time: the reader counts pages
// with it and page maintenance finds them with it.
#pragma once

#include <cstdint>

#include "ilbm/common/chunk.h"

// What a member header says it is.
inline constexpr int32_t MEMBER_FORM_ILBM = 1;
inline constexpr int32_t MEMBER_NOT_FORM = 2;
inline constexpr int32_t MEMBER_FORM_OTHER = 3;
inline constexpr int32_t MEMBER_END = 4;  // the file ends where the header would start

using CatMember = ContainerHeader;

// Reads the 12-byte member header at the current position: answers its kind,
// MEMBER_END when no byte is left, or -7 for a header cut short.
int32_t ReadCatMember(int32_t handle, CatMember* member);

// Where the members of a CAT that fills a file of fileLength bytes end: an
// 8-byte tail at the end of the container is not a member.
inline constexpr int64_t CatMembersEnd(int64_t fileLength) {
    return fileLength - CHUNK_HEADER_BYTES;
}
