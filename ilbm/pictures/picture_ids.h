// The chunk ids the picture side reads beyond ILBM's (the FORM types are the
// structure layer's: IsPictureForm).
#pragma once

#include <cstdint>

#include "ilbm/structure/ilbm_records.h"
inline constexpr uint32_t ID_VDAT = ChunkId("VDAT");
inline constexpr uint32_t ID_ABIT = ChunkId("ABIT");
inline constexpr uint32_t ID_CMYK = ChunkId("CMYK");
inline constexpr uint32_t ID_SHAM = ChunkId("SHAM");
inline constexpr uint32_t ID_CTBL = ChunkId("CTBL");
inline constexpr uint32_t ID_PCHG = ChunkId("PCHG");

// BMHD compression values beyond stored (0) and ByteRun1 (1).
inline constexpr uint8_t COMPRESSION_VERTICAL = 2;     // VDAT chunks in the BODY
inline constexpr uint8_t COMPRESSION_RUN_COUNTED = 4;  // RGBN and RGB8 pixels
