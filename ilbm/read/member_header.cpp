// STUB: to be replaced by the real implementation.
#include "ilbm/read/header_reader.h"

int32_t ReadNextChunkHeader(int32_t, int64_t*) { return -7; }
