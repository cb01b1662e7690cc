// Row encoding and ByteRun1 compression: FMSG_WRITE_ROWS.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/format_info.h"

int32_t WriteRow(int32_t handle, FormatInfo* info, const uint8_t* hostRow, uint8_t* encodedRow);
void PixelsToPlanes(const FormatInfo* info, const uint8_t* source, int32_t length,
                    uint8_t* const* planeRows);
int32_t PackByteRun1Row(int32_t handle, const uint8_t* row, int32_t length);

// Worst-case ByteRun1 output for n input bytes.
constexpr size_t ByteRun1Bound(size_t n) { return 2 * n + 5; }
// Compresses n bytes into output (at least ByteRun1Bound(n) bytes); answers the
// bytes produced.
size_t EncodeByteRun1(const uint8_t* row, size_t n, uint8_t* output);
