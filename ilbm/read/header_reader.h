// Container and page header reading: FMSG_READ_HEADER.
#pragma once

#include <cstdint>

#include "frame/format_info.h"

inline constexpr int32_t MEMBER_FORM_ILBM = 1;
inline constexpr int32_t MEMBER_NOT_FORM = 2;
inline constexpr int32_t MEMBER_FORM_OTHER = 3;
inline constexpr int32_t MEMBER_END = 4;

inline constexpr int32_t MAX_PAGE_DIMENSION = 64000;

inline constexpr int COMPRESSION_NAME_COUNT = 6;
inline constexpr int COMPRESSION_NAME_BYTES = 20;
extern const char CompressionNames[COMPRESSION_NAME_COUNT][COMPRESSION_NAME_BYTES];

int32_t ReadContainerHeader(int32_t handle, FormatInfo* info);
// Reads a CAT member's 12-byte header; remaining is the distance from just
// after its type to the member's end (even size − 4, which may be negative).
int32_t ReadNextChunkHeader(int32_t handle, int64_t* remaining);
int32_t ReadPageHeader(int32_t handle, FormatInfo* info);
