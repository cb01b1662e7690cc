// STUB: to be replaced by the real implementation.
#include "ilbm/write/page_header_writer.h"

int32_t PrepareWriteInfo(SaveRequest*, FormatInfo*) { return -9; }
