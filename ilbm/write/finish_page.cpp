// STUB: to be replaced by the real implementation.
#include "ilbm/write/page_completion.h"

int32_t FinishPage(int32_t, FormatInfo*) { return -1; }
