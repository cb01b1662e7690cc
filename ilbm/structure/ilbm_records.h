// ILBM's records as typed values (BMHD, CAMG), where their fields lie, and the
// limits on a page: one place for the module's two sides, page maintenance and
// the command.
#pragma once

#include <cstdint>

#include "ilbm/structure/iff_chunks.h"

// --- The FORM type and the chunks the module reads (some files spell them in
// lower case).
inline constexpr uint32_t ID_ILBM = ChunkId("ILBM");
// The other picture FORMs that the picture module reads as pages, with a BMHD:
// chunky (PBM), contiguous planes (ACBM), run-counted true colour (RGBN, RGB8).
inline constexpr uint32_t ID_PBM = ChunkId("PBM ");
inline constexpr uint32_t ID_ACBM = ChunkId("ACBM");
inline constexpr uint32_t ID_RGBN = ChunkId("RGBN");
inline constexpr uint32_t ID_RGB8 = ChunkId("RGB8");
// TVPaint's chunky true colour: a DGBL and a DPEL in place of the BMHD.
inline constexpr uint32_t ID_DEEP = ChunkId("DEEP");

constexpr bool IsIlbmForm(uint32_t type) { return type == ID_ILBM; }
constexpr bool IsPictureForm(uint32_t type) {
    return type == ID_ILBM || type == ID_PBM || type == ID_ACBM || type == ID_RGBN ||
           type == ID_RGB8 || type == ID_DEEP;
}
inline constexpr uint32_t ID_BMHD = ChunkId("BMHD");
inline constexpr uint32_t ID_CMAP = ChunkId("CMAP");
inline constexpr uint32_t ID_CMAP_LOWER = ChunkId("cmap");
inline constexpr uint32_t ID_CAMG = ChunkId("CAMG");
inline constexpr uint32_t ID_CAMG_LOWER = ChunkId("camg");
inline constexpr uint32_t ID_BODY = ChunkId("BODY");
inline constexpr uint32_t ID_BODY_LOWER = ChunkId("body");
// ACBM's contiguous planes, in place of the BODY.
inline constexpr uint32_t ID_ABIT = ChunkId("ABIT");

// The chunk that holds the rows of a picture FORM with a BMHD: the BMHD must come
// before it (or the PROP's stand in).
constexpr uint32_t PageBodyId(uint32_t type) { return type == ID_ACBM ? ID_ABIT : ID_BODY; }

// What a LIST's PROP gives the pages after it that lack them, as the picture module
// reads a LIST: only the last PROP before a page counts, and only when it is of the
// page's FORM type.
constexpr bool IsListProperty(uint32_t id) {
    return id == ID_BMHD || id == ID_CMAP || id == ID_CMAP_LOWER;
}

// --- BMHD: 20 bytes, big-endian words.
inline constexpr int BMHD_BYTES = 20;
inline constexpr int BMHD_WIDTH = 0;         // 16 bits
inline constexpr int BMHD_HEIGHT = 2;        // 16 bits
inline constexpr int BMHD_X = 4;             // 16 bits, signed
inline constexpr int BMHD_Y = 6;             // 16 bits, signed
inline constexpr int BMHD_N_PLANES = 8;
inline constexpr int BMHD_MASKING = 9;
inline constexpr int BMHD_COMPRESSION = 10;
inline constexpr int BMHD_TRANSPARENT_COLOR = 12;  // 16 bits
inline constexpr int BMHD_X_ASPECT = 14;
inline constexpr int BMHD_Y_ASPECT = 15;
inline constexpr int BMHD_PAGE_WIDTH = 16;   // 16 bits, signed
inline constexpr int BMHD_PAGE_HEIGHT = 18;  // 16 bits, signed

inline constexpr uint8_t MASKING_HAS_MASK = 1;
inline constexpr uint8_t MASKING_TRANSPARENT_COLOR = 2;  // transparentColor is see-through
inline constexpr uint8_t COMPRESSION_STORED = 0;
inline constexpr uint8_t COMPRESSION_BYTERUN1 = 1;
// Beyond these two, read by the picture side only.
inline constexpr uint8_t COMPRESSION_VERTICAL = 2;     // VDAT chunks in the BODY (Atari ST)
inline constexpr uint8_t COMPRESSION_RUN_COUNTED = 4;  // RGBN and RGB8 pixels

// The BMHD's fields by the ILBM standard's names.
struct BitmapHeader {
    uint16_t w;
    uint16_t h;
    int16_t x;
    int16_t y;
    uint8_t nPlanes;
    uint8_t masking;
    uint8_t compression;
    uint16_t transparentColor;
    uint8_t xAspect;
    uint8_t yAspect;
    int16_t pageWidth;
    int16_t pageHeight;
};

BitmapHeader DecodeBitmapHeader(const uint8_t (&bytes)[BMHD_BYTES]);
void EncodeBitmapHeader(const BitmapHeader& header, uint8_t (&bytes)[BMHD_BYTES]);

// Bytes of one encoded row: a plane row (16-pixel words) per plane, one more for
// a mask plane.
uint64_t EncodedRowBytes(const BitmapHeader& header);

// --- CAMG: the display modes that change what the planes mean.
inline constexpr uint32_t CAMG_BYTES = 4;
inline constexpr uint32_t CAMG_LACE = 0x4;
inline constexpr uint32_t CAMG_EXTRA_HALFBRITE = 0x80;
inline constexpr uint32_t CAMG_HAM = 0x800;
inline constexpr uint32_t CAMG_HIRES = 0x8000;

// Bytes missing from a short CAMG count as 0: present holds the bytes there.
uint32_t DecodeDisplayModes(const uint8_t* bytes, uint32_t present);

// --- CMAP: red, green, blue per colour; an odd size is followed by a pad byte,
// which holds no colour.
inline constexpr uint32_t CMAP_ENTRY_BYTES = 3;
constexpr uint32_t ColorMapColors(uint32_t sizeField) { return sizeField / CMAP_ENTRY_BYTES; }

// --- Planes.
inline constexpr int32_t MAX_PALETTE_PLANES = 8;  // deeper pages carry colours in the pixels
inline constexpr int32_t HALFBRITE_PLANES = 6;    // an extra-halfbrite page has exactly these
inline constexpr int32_t UNREAD_PLANES = 16;      // 16-plane pages are not read

// What the display modes make of a page's planes.
struct PageDisplay {
    bool ham;
    bool halfbrite;
};
PageDisplay DisplayOf(uint32_t displayModes, int32_t planes);

// --- Dimensions. Reading holds pages to the 64000 the format allows in a BMHD;
// saving admits whatever a BMHD's 16-bit fields can hold, as hosts have relied
// on. A writer that wants its page read back keeps to the read limit.
inline constexpr int32_t MAX_PAGE_DIMENSION = 64000;
inline constexpr uint32_t MAX_SAVE_DIMENSION = 65535;
