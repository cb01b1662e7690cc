// The plane-row kernels with SSE2: what 32-bit x86 runs on processors that
// have it (on x86-64 SSE2 is the base target, and this is the plain code again).
#include "ilbm/common/vector_path.h"

#if defined(__i386__) || defined(__x86_64__)

// The standard headers first: only this file's own functions get the wider target.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("sse2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("sse2")
#endif

#include "ilbm/common/plane_kernels.h"

ILBM_DEFINE_PLANE_KERNELS(sse2_kernels, 16)

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
