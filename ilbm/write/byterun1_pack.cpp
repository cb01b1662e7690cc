// STUB: to be replaced by the real implementation.
#include "ilbm/write/row_writer.h"

int32_t PackByteRun1Row(int32_t, const uint8_t*, int32_t) { return -3; }
size_t EncodeByteRun1(const uint8_t*, size_t, uint8_t*) { return 0; }
