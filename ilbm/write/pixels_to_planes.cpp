// STUB: to be replaced by the real implementation.
#include "ilbm/write/row_writer.h"

void PixelsToPlanes(const FormatInfo*, const uint8_t*, int32_t, uint8_t* const*) {}
