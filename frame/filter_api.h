// The module's entry points, as a host calls them.
#pragma once

#include <cstdint>

#include "frame/export.h"
#include "host/host_records.h"

FLT_EXPORT int32_t FLT_DLLMAIN_CALL DllMain(void* instance, uint32_t reason, void* reserved);
FLT_EXPORT int32_t fltInfo(InfoRequest* request);
FLT_EXPORT int32_t fltLoad(LoadRequest* request);
FLT_EXPORT int32_t fltSave(SaveRequest* request);
FLT_EXPORT int32_t fltDeletePage(DeleteRequest* request);
