// Page completion: FMSG_END_WRITE_ROWS.
#pragma once

#include <cstdint>

#include "frame/format_info.h"

int32_t FinishPage(int32_t handle, FormatInfo* info);
