// STUB: to be replaced by the real implementation.
#include "frame/filter_api.h"

FLT_EXPORT int32_t fltLoad(LoadRequest*) { return -9; }
