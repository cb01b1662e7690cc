// The read side's handler of each message (read_proc.cpp dispatches them).
#pragma once

#include <cstdint>

#include "frame/protocol/format_info.h"
#include "frame/protocol/format_procs.h"  // ReadRow: FMSG_READ_ROWS, also called by the load driver

// FMSG_READ_HEADER (header.cpp): the container, then the requested page's header.
int32_t ReadContainerHeader(int32_t handle, FormatInfo* info);
// FMSG_READ_PALETTE (color_map.cpp).
int32_t ReadColorMap(int32_t handle, FormatInfo* info, HostPalette* palette);
// FMSG_BEGIN_READ_ROWS and FMSG_END_READ_ROWS (rows.cpp).
int32_t BeginReadRows(int32_t handle, FormatInfo* info, uint8_t* hostRow, uint8_t* encodedRow);
int32_t EndReadRows(int32_t handle, FormatInfo* info, uint8_t* hostRow, uint8_t* encodedRow);
