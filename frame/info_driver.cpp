// STUB: to be replaced by the real implementation.
#include "frame/filter_api.h"

FLT_EXPORT int32_t fltInfo(InfoRequest*) { return -9; }
