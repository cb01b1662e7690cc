// The write side's private state for one page, and the steps its files share.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/protocol/file_position.h"  // SeekTo
#include "frame/protocol/format_info.h"
#include "ilbm/common/vector_path.h"

struct IlbmWriteState {
    int32_t formStart;  // offset of the page's "FORM" id
    int32_t bodyStart;  // offset of the first BODY data byte
    int64_t bodyBytesWritten;  // compressed row bytes written so far
};

// --- Checked output (chunk_output.cpp): a page counts as written only when
// every byte reached the file where it was meant to go.

// Writes count bytes; true only when the kernel took all of them. A count of 0
// writes nothing, since a zero-length write would set the end of the file.
bool WriteBytes(int32_t handle, const void* bytes, uint32_t count);
// The current position, or -1 when the kernel cannot tell.
int32_t CurrentPosition(int32_t handle);
// Moves the position forward without writing; answers the new position or -1.
int32_t SkipBytes(int32_t handle, int32_t count);
// A chunk id, or a chunk header (id and size), in file order.
bool WriteChunkId(int32_t handle, uint32_t id);
bool WriteChunkHeader(int32_t handle, uint32_t id, uint32_t size);

// --- Rows (rows.cpp)

void PixelsToPlanes(const FormatInfo* info, const uint8_t* source, int32_t length,
                    uint8_t* const* planeRows);
// The same on a given vector path (one that VectorPathRuns), for the tests.
void PixelsToPlanesOn(VectorPath path, const FormatInfo* info, const uint8_t* source, int32_t length,
                      uint8_t* const* planeRows);
int32_t PackByteRun1Row(int32_t handle, const uint8_t* row, int32_t length);

// Worst-case ByteRun1 output for n input bytes.
constexpr size_t ByteRun1Bound(size_t n) { return 2 * n + 5; }
// Compresses n bytes into output (at least ByteRun1Bound(n) bytes); answers the
// bytes produced.
size_t EncodeByteRun1(const uint8_t* row, size_t n, uint8_t* output);
