// STUB: to be replaced by the real implementation.
#include "ilbm/write/page_header_writer.h"

int32_t WriteColorMap(int32_t, FormatInfo*, const HostColorTable*) { return -1; }
