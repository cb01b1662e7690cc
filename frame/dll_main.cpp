#include "frame/filter_api.h"

// The module has no per-process or per-thread set-up.
FLT_EXPORT int32_t FLT_DLLMAIN_CALL DllMain(void* /*instance*/, uint32_t /*reason*/,
                                            void* /*reserved*/) {
    return 1;
}
