// STUB: to be replaced by the real implementation.
#include "frame/page_maintenance.h"

int32_t PlacePage(int32_t, int32_t, uint32_t, int32_t) { return -7; }
