// Row reading and ByteRun1 decompression: FMSG_BEGIN_READ_ROWS, FMSG_READ_ROWS,
// FMSG_END_READ_ROWS.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame/format_info.h"
#include "frame/format_procs.h"  // ReadRow

int32_t BeginReadRows(int32_t handle, FormatInfo* info, uint8_t* hostRow, uint8_t* encodedRow);
int32_t EndReadRows(int32_t handle, FormatInfo* info, uint8_t* hostRow, uint8_t* encodedRow);
int32_t UnpackByteRun1Row(const FormatInfo* info, int32_t handle, uint8_t* destination,
                          int32_t length);

// Decodes ByteRun1 groups from input (inputBytes long) until length bytes are
// produced. consumed receives the input position reached: after the last group
// on success, at the failing group's header on failure. Answers 1, -9 or -37.
int32_t DecodeByteRun1(const uint8_t* input, size_t inputBytes, uint8_t* destination,
                       size_t length, size_t* consumed);
