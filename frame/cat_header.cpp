// STUB: to be replaced by the real implementation.
#include "frame/page_maintenance.h"

int32_t WriteCatHeader(int32_t) { return -1; }
int32_t PatchCatSize(int32_t) { return -1; }
