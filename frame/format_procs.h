// The message procedures: one per direction, and the default that answers
// whatever a procedure does not take itself.
#pragma once

#include <cstdint>

#include "frame/format_info.h"
// The load driver calls ReadRow directly rather than through FMSG_READ_ROWS.
#include "ilbm/read/row_reader.h"

int32_t DefaultFormatProc(uint32_t message, int32_t handle, void* parameter);
int32_t IlbmReadProc(uint32_t message, int32_t handle, void* parameter);
int32_t IlbmWriteProc(uint32_t message, int32_t handle, void* parameter);
