// STUB: to be replaced by the real implementation.
#include "ilbm/read/header_reader.h"

int32_t ReadPageHeader(int32_t, FormatInfo*) { return -9; }
