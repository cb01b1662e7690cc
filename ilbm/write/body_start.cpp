// STUB: to be replaced by the real implementation.
#include "ilbm/write/page_header_writer.h"

int32_t BeginBody(int32_t, FormatInfo*) { return -4; }
