// STUB: to be replaced by the real implementation.
#include "frame/filter_api.h"

FLT_EXPORT int32_t fltDeletePage(DeleteRequest*) { return -14; }
