/* The filter module's five entry points (libilbmfilter.so.0, ilbmfilter.dll), as a host
 * calls them. Each takes one request record that the host cleared and filled in, and
 * answers a result code (ilbm-filter/frame/result_codes.h). A host that loads the module
 * at run time looks the names up with dlsym (on Windows by ordinal: DllMain 1, fltInfo
 * 100, fltLoad 101, fltSave 102, fltDeletePage 103) and calls them through the pointer
 * types below. */
#ifndef ILBM_FILTER_FILTER_API_H
#define ILBM_FILTER_FILTER_API_H

#include <ilbm-filter/host/host_records.h>

#if defined(__cplusplus)
#define FLT_EXTERN extern "C"
#else
#define FLT_EXTERN extern
#endif
/* Exported by name here, by name and ordinal through a module-definition file on
 * Windows, where the C runtime's DLL entry point calls DllMain as __stdcall. */
#if defined(_WIN32)
#define FLT_EXPORT FLT_EXTERN
#define FLT_DLLMAIN_CALL __stdcall
#else
#define FLT_EXPORT FLT_EXTERN __attribute__((visibility("default")))
#define FLT_DLLMAIN_CALL
#endif

/* Answers 1 for every reason. */
FLT_EXPORT int32_t FLT_DLLMAIN_CALL DllMain(void* instance, uint32_t reason, void* reserved);
/* Describes one page of the file open on request->handle. */
FLT_EXPORT int32_t HOST_CALL fltInfo(InfoRequest* request);
/* Decodes one page, handing its rows to request->rowCallback. */
FLT_EXPORT int32_t HOST_CALL fltLoad(LoadRequest* request);
/* Writes a bitmap as a new file or a page of a multi-page file. */
FLT_EXPORT int32_t HOST_CALL fltSave(SaveRequest* request);
/* Removes one page of a multi-page file. */
FLT_EXPORT int32_t HOST_CALL fltDeletePage(DeleteRequest* request);

typedef int32_t(FLT_DLLMAIN_CALL* FltDllMainEntry)(void* instance, uint32_t reason,
                                                   void* reserved);
typedef int32_t(HOST_CALL* FltInfoEntry)(InfoRequest* request);
typedef int32_t(HOST_CALL* FltLoadEntry)(LoadRequest* request);
typedef int32_t(HOST_CALL* FltSaveEntry)(SaveRequest* request);
typedef int32_t(HOST_CALL* FltDeleteEntry)(DeleteRequest* request);

#endif /* ILBM_FILTER_FILTER_API_H */
