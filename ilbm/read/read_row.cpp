// STUB: to be replaced by the real implementation.
#include "ilbm/read/row_reader.h"

int32_t ReadRow(int32_t, FormatInfo*, uint8_t*, uint8_t*, int32_t) { return -9; }
