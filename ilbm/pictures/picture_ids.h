// The chunk ids the picture side reads beyond ILBM's (the FORM types are the
// structure layer's: IsPictureForm).
#pragma once

#include <cstdint>

#include "ilbm/structure/ilbm_records.h"
inline constexpr uint32_t ID_VDAT = ChunkId("VDAT");
inline constexpr uint32_t ID_CMYK = ChunkId("CMYK");
inline constexpr uint32_t ID_SHAM = ChunkId("SHAM");
inline constexpr uint32_t ID_CTBL = ChunkId("CTBL");
inline constexpr uint32_t ID_PCHG = ChunkId("PCHG");

// FORM DEEP's chunks: global fields, the pixel's elements, the page's size and
// place, the pixels, and TVPaint's table of deltas for TVDC-compressed pixels.
inline constexpr uint32_t ID_DGBL = ChunkId("DGBL");
inline constexpr uint32_t ID_DPEL = ChunkId("DPEL");
inline constexpr uint32_t ID_DLOC = ChunkId("DLOC");
inline constexpr uint32_t ID_DBOD = ChunkId("DBOD");
inline constexpr uint32_t ID_TVDC = ChunkId("TVDC");
