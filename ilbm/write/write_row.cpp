// STUB: to be replaced by the real implementation.
#include "ilbm/write/row_writer.h"

int32_t WriteRow(int32_t, FormatInfo*, const uint8_t*, uint8_t*) { return -3; }
