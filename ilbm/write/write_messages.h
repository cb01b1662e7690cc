// The write side's handler of each message (write_proc.cpp dispatches them).
#pragma once

#include <cstdint>

#include "frame/protocol/format_info.h"

// FMSG_PREPARE_WRITE, FMSG_WRITE_HEADER, FMSG_WRITE_PALETTE, FMSG_BEGIN_WRITE_ROWS
// (page_header.cpp).
int32_t PrepareWriteInfo(SaveRequest* request, FormatInfo* info);
int32_t WritePageHeader(int32_t handle, FormatInfo* info);
int32_t WriteColorMap(int32_t handle, FormatInfo* info, const HostColorTable* colorTable);
int32_t BeginBody(int32_t handle, FormatInfo* info);
// FMSG_WRITE_ROWS (rows.cpp).
int32_t WriteRow(int32_t handle, FormatInfo* info, const uint8_t* hostRow, uint8_t* encodedRow);
// FMSG_END_WRITE_ROWS (page_completion.cpp).
int32_t FinishPage(int32_t handle, FormatInfo* info);
