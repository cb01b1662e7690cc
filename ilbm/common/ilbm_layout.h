// Where the fields of ILBM's records lie, and the limits on a page: one place
// for the reading side, the writing side and page maintenance.
#pragma once

#include <cstdint>

// --- BMHD: 20 bytes, big-endian words.
inline constexpr int BMHD_BYTES = 20;
inline constexpr int BMHD_WIDTH = 0;         // 16 bits
inline constexpr int BMHD_HEIGHT = 2;        // 16 bits
inline constexpr int BMHD_N_PLANES = 8;
inline constexpr int BMHD_MASKING = 9;
inline constexpr int BMHD_COMPRESSION = 10;
inline constexpr int BMHD_X_ASPECT = 14;
inline constexpr int BMHD_Y_ASPECT = 15;
inline constexpr int BMHD_PAGE_WIDTH = 16;   // 16 bits
inline constexpr int BMHD_PAGE_HEIGHT = 18;  // 16 bits

inline constexpr uint8_t MASKING_HAS_MASK = 1;
inline constexpr uint8_t COMPRESSION_BYTERUN1 = 1;

// --- CAMG: the display modes that change what the planes mean.
inline constexpr uint32_t CAMG_BYTES = 4;
inline constexpr uint32_t CAMG_HAM = 0x800;
inline constexpr uint32_t CAMG_EXTRA_HALFBRITE = 0x80;

// --- CAT: "CAT ", its size, its type, then the members.
inline constexpr int32_t CAT_SIZE_OFFSET = 4;
inline constexpr int32_t CAT_HEADER_BYTES = 12;

// --- Planes.
inline constexpr int32_t MAX_PALETTE_PLANES = 8;  // deeper pages carry colours in the pixels
inline constexpr int32_t HALFBRITE_PLANES = 6;    // an extra-halfbrite page has exactly these

// --- Dimensions. Reading holds pages to the 64000 the format allows in a BMHD;
// saving admits whatever a BMHD's 16-bit fields can hold, as hosts have relied on.
inline constexpr int32_t MAX_PAGE_DIMENSION = 64000;
inline constexpr uint32_t MAX_SAVE_DIMENSION = 65535;
