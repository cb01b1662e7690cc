// STUB: to be replaced by the real implementation.
#include "frame/page_maintenance.h"

int32_t LocatePage(int32_t, int32_t, int32_t*, int32_t*) { return -7; }
