// STUB: to be replaced by the real implementation.
#include "ilbm/read/plane_conversion.h"

void PlanesToPixels(const FormatInfo*, uint8_t*, int32_t, uint8_t* const*) {}
uint8_t ExtractPixelBits(const uint8_t*, int32_t, int32_t) { return 0; }
