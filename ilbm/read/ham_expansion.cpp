// STUB: to be replaced by the real implementation.
#include "ilbm/read/plane_conversion.h"

int32_t ExpandHamRow(const FormatInfo*, const uint8_t*, uint8_t* const*) { return 1; }
