// STUB: to be replaced by the real implementation.
#include "ilbm/read/color_map.h"

int32_t ReadColorMap(int32_t, FormatInfo*, HostPalette*) { return -9; }
