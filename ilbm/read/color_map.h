// Colour map loading: FMSG_READ_PALETTE.
#pragma once

#include <cstdint>

#include "frame/format_info.h"

int32_t ReadColorMap(int32_t handle, FormatInfo* info, HostPalette* palette);
