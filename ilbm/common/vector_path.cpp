#include "ilbm/common/vector_path.h"

#if defined(__i386__) || defined(__x86_64__)
#define ILBM_X86_KERNELS 1
#endif

// One namespace per path, each in its own file (plane_kernels_*.cpp).
#define DECLARE_KERNELS(space)                                                                       \
    namespace space {                                                                                \
    void PlaneBlocksToPixels(const uint8_t* const* planeRows, int32_t planes, size_t column,         \
                             size_t blocks, uint8_t* pixels);                                        \
    void PixelBlocksToPlanes(const uint8_t* pixels, int32_t planes, size_t column, size_t blocks,    \
                             uint8_t* const* planeRows);                                             \
    }
DECLARE_KERNELS(plain_kernels)
#if defined(ILBM_X86_KERNELS)
DECLARE_KERNELS(sse2_kernels)
DECLARE_KERNELS(avx2_kernels)
#endif

// On 32-bit x86 a host may call with the stack aligned to 4 bytes only; the
// vector paths realign it on entry.
#if defined(__i386__)
#define ILBM_REALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define ILBM_REALIGN_STACK
#endif

namespace {

VectorPath DetectVectorPath() {
#if defined(ILBM_X86_KERNELS)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return VectorPath::Avx2;
    if (__builtin_cpu_supports("sse2")) return VectorPath::Sse2;
#endif
    return VectorPath::Plain;
}

}  // namespace

VectorPath FastestVectorPath() {
    static const VectorPath fastest = DetectVectorPath();
    return fastest;
}

bool VectorPathRuns(VectorPath path) { return int(path) <= int(FastestVectorPath()); }

bool KernelTakesPlanes(int32_t planes) {
    return (planes >= 2 && planes <= 8) || (planes % 8 == 0 && planes > 8 && planes <= 248);
}

ILBM_REALIGN_STACK void PlaneBlocksToPixels(VectorPath path, const uint8_t* const* planeRows, int32_t planes,
                                            size_t column, size_t blocks, uint8_t* pixels) {
    if (blocks == 0) return;
#if defined(ILBM_X86_KERNELS)
    if (path == VectorPath::Avx2) return avx2_kernels::PlaneBlocksToPixels(planeRows, planes, column, blocks, pixels);
    if (path == VectorPath::Sse2) return sse2_kernels::PlaneBlocksToPixels(planeRows, planes, column, blocks, pixels);
#endif
    (void)path;
    plain_kernels::PlaneBlocksToPixels(planeRows, planes, column, blocks, pixels);
}

ILBM_REALIGN_STACK void PixelBlocksToPlanes(VectorPath path, const uint8_t* pixels, int32_t planes, size_t column,
                                            size_t blocks, uint8_t* const* planeRows) {
    if (blocks == 0) return;
#if defined(ILBM_X86_KERNELS)
    if (path == VectorPath::Avx2) return avx2_kernels::PixelBlocksToPlanes(pixels, planes, column, blocks, planeRows);
    if (path == VectorPath::Sse2) return sse2_kernels::PixelBlocksToPlanes(pixels, planes, column, blocks, planeRows);
#endif
    (void)path;
    plain_kernels::PixelBlocksToPlanes(pixels, planes, column, blocks, planeRows);
}
