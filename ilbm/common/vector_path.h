// The plane-row kernels of both conversions, built once per vector path: plain
// integer code, SSE2 and AVX2 (the latter two on x86, 32 and 64 bits). The
// conversions take FastestVectorPath(); the tests name each path. The same
// kernels pack and unpack rows of packed pixels for hosts (the `ilbm` command).
#pragma once

#include <cstddef>
#include <cstdint>

enum class VectorPath { Plain, Sse2, Avx2 };

// The widest path this processor runs, found once (a constant after that).
VectorPath FastestVectorPath();
bool VectorPathRuns(VectorPath path);

// Depths the kernels take: 2 to 31 planes and whole multiples of 8 up to 248.
bool KernelTakesPlanes(int32_t planes);

// `blocks` blocks of 16 plane-row bytes (128 pixels) from `column` of each of
// the plane rows (plane 0 first) to their 16 × planes pixel bytes, and back.
// The plane rows must hold the whole blocks; the written plane bytes are
// stored, not ORed.
void PlaneBlocksToPixels(VectorPath path, const uint8_t* const* planeRows, int32_t planes,
                         size_t column, size_t blocks, uint8_t* pixels);
void PixelBlocksToPlanes(VectorPath path, const uint8_t* pixels, int32_t planes, size_t column,
                         size_t blocks, uint8_t* const* planeRows);

// `count` pixel values, one byte each, to a row of packed pixels of `bits` (1 to 8)
// bits each, the first pixel in the highest bits, and back. The row has
// (count × bits + 7) / 8 bytes; packing takes each value's low `bits` bits and
// leaves the unused low bits of the row's last byte 0.
void PackPixelValues(VectorPath path, const uint8_t* values, size_t count, int32_t bits, uint8_t* row);
void UnpackPixelValues(VectorPath path, const uint8_t* row, size_t count, int32_t bits, uint8_t* values);
