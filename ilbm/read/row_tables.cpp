// STUB: to be replaced by the real implementation.
#include "ilbm/read/row_reader.h"

int32_t BeginReadRows(int32_t, FormatInfo*, uint8_t*, uint8_t*) { return -1; }
int32_t EndReadRows(int32_t, FormatInfo*, uint8_t*, uint8_t*) { return 1; }
