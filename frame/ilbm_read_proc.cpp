// STUB: to be replaced by the real implementation.
#include "frame/format_procs.h"

int32_t IlbmReadProc(uint32_t message, int32_t handle, void* parameter) { return DefaultFormatProc(message, handle, parameter); }
