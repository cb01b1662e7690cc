// The plane-row kernels in the base target's code: 16-byte vectors where the
// target has them as a base (x86-64, NEON), plain integer code where it has not
// (32-bit x86 without SSE2).
#include "ilbm/common/plane_kernels.h"

#include "ilbm/common/vector_path.h"

ILBM_DEFINE_PLANE_KERNELS(plain_kernels, 16)
