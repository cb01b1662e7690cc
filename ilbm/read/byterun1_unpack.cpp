// STUB: to be replaced by the real implementation.
#include "ilbm/read/row_reader.h"

int32_t UnpackByteRun1Row(const FormatInfo*, int32_t, uint8_t*, int32_t) { return -9; }
int32_t DecodeByteRun1(const uint8_t*, size_t, uint8_t*, size_t, size_t*) { return -9; }
