// Two plane-conversion blocks at a time in 32-byte vectors, for x86-64
// processors with AVX2. The conversions use them only where
// Avx2BlocksAvailable() says so, and the 16-byte blocks everywhere else.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ILBM_AVX2_BLOCKS 1

// Whether the processor running the module has AVX2.
bool Avx2BlocksAvailable();
// Eight plane rows of 32 bytes each (a null row is a plane of 0 bits) to the
// values of the two blocks they hold, 128 each, in pixel order.
void PlanesToValuesPair(const uint8_t* const planes[8], uint8_t* first, uint8_t* second);
// Eight plane rows read from 32 × pairs bytes at each planes[k], all present,
// to 256 × pairs values in pixel order.
void EightPlanesToValues(const uint8_t* const planes[8], size_t pairs, uint8_t* values);
// The inverse: the values of two blocks written to 32 bytes of each non-null plane row.
void ValuesPairToPlanes(const uint8_t* first, const uint8_t* second, uint8_t* const planes[8]);

// 256 × pairs values in pixel order written to 32 × pairs bytes at each planes[k].
void EightValuesToPlanes(const uint8_t* values, size_t pairs, uint8_t* const planes[8]);
// 256 × pairs pixels of 3 bytes (first byte the highest planes) written to
// 32 × pairs bytes at each of 24 plane rows, and back.
void ThreeBytePixelsToPlanes(const uint8_t* pixels, size_t pairs, uint8_t* const planes[24]);
void PlanesToThreeBytePixels(const uint8_t* const planes[24], size_t pairs, uint8_t* pixels);

#endif
