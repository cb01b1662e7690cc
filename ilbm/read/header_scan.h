// The steps of header reading shared by the container and page levels: chunk
// headers, forward moves between chunks, and the page fields they lead to.
#pragma once

#include <cstdint>

#include "frame/format_info.h"
#include "ilbm/read/read_state.h"

// Positions are offsets a signed 32-bit seek can reach; a chunk that ends
// beyond this cannot be skipped and refuses the file.
inline constexpr int64_t MAX_FILE_POSITION = INT32_MAX;

struct ChunkHeader {
    uint32_t id;
    uint64_t evenSize;  // the size field rounded up to even
};

// Reads an 8-byte chunk header at the current position; answers the bytes
// read (a header only when it is CHUNK_HEADER_BYTES) or -1.
int32_t ReadChunkHeader(int32_t handle, ChunkHeader* header);

// Seeks to next, the start of the following header, and stores it in position.
// Answers 1; -9, without moving, when a 32-bit seek cannot reach it; -4 when
// the seek fails.
int32_t MoveForwardTo(int32_t handle, int64_t next, int64_t* position);

// ReadPageHeader for a page whose first chunk header lies at start, where the
// file is positioned.
int32_t ReadPageHeaderAt(int32_t handle, FormatInfo* info, int64_t start);

// The checks a scanned page must pass: 1, -9 or -16.
int32_t ValidatePage(const IlbmReadState& state);
// The page fields of FormatInfo, from a scanned and validated page.
void FillPageFields(const IlbmReadState& state, FormatInfo* info);

// The index in CompressionNames for a page's compression byte, HAM flag and planes.
int CompressionNameIndex(uint8_t compression, bool ham, int32_t planes);
