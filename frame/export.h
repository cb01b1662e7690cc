// How the module's entry points are exported: by name here, by name and
// ordinal through the module-definition file (frame/ilbmfilter.def) on Windows.
#pragma once

#if defined(_WIN32)
#  define FLT_EXPORT extern "C"
// The C runtime's DLL entry point calls DllMain with the system's convention.
#  define FLT_DLLMAIN_CALL __stdcall
#else
#  define FLT_EXPORT extern "C" __attribute__((visibility("default")))
#  define FLT_DLLMAIN_CALL
#endif
