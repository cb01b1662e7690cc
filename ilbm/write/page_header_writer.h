// Page header and colour map writing: FMSG_PREPARE_WRITE, FMSG_WRITE_HEADER,
// FMSG_WRITE_PALETTE, FMSG_BEGIN_WRITE_ROWS.
#pragma once

#include <cstdint>

#include "frame/format_info.h"

int32_t PrepareWriteInfo(SaveRequest* request, FormatInfo* info);
int32_t WritePageHeader(int32_t handle, FormatInfo* info);
void ReduceAspectRatio(int32_t& a, int32_t& b);
int32_t WriteColorMap(int32_t handle, FormatInfo* info, const HostColorTable* colorTable);
int32_t BeginBody(int32_t handle, FormatInfo* info);
