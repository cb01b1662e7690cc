// How the module's entry points are exported: by name here, by name and
// ordinal through the module-definition file on Windows.
#pragma once

#if defined(_WIN32)
#  define FLT_EXPORT extern "C"
#else
#  define FLT_EXPORT extern "C" __attribute__((visibility("default")))
#endif
