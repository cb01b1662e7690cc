// The picture read side: every IFF picture FORM (ILBM, PBM, ACBM, RGBN, RGB8, DEEP)
// as the Amiga displays it, on top of the ILBM read side's steps. Its state
// begins with the ILBM side's, so those steps take it as their own.
#pragma once

#include <cstdint>

#include "frame/protocol/format_info.h"
#include "ilbm/read/read_state.h"

// How the file lays out a page's pixels.
enum PictureLayout : int32_t {
    LAYOUT_PLANES = 0,    // ILBM: interleaved plane rows, stored or ByteRun1
    LAYOUT_CHUNKY = 1,    // PBM: a byte per pixel, rows padded to even length
    LAYOUT_VERTICAL = 2,  // ILBM compression 2: a VDAT chunk per plane, by columns
    LAYOUT_RUN_COUNTED = 3,  // RGBN and RGB8: run-counted 12- or 24-bit pixels
    LAYOUT_CONTIGUOUS = 4,  // ACBM: ABIT, every row of plane 0, then of plane 1, ...
    LAYOUT_DEEP = 5,        // DEEP: chunky pixels of 8-bit elements, stored or ByteRun1
};

// What the rows become.
enum PictureDelivery : int32_t {
    DELIVER_AS_ILBM = 0,     // the ILBM side's rows (indexed, HAM, deep)
    DELIVER_LINE_COLORS = 1,  // indexed or HAM through a palette per line: 24-bit
    DELIVER_MASKED = 2,       // indexed with a mask plane: 32-bit with alpha
};

// Where a page's colours per line come from.
enum LineColorKind : int32_t {
    LINE_COLORS_NONE = 0,
    LINE_COLORS_SHAM = 1,  // a version word, then 16 12-bit colours per line
    LINE_COLORS_CTBL = 2,  // 16 12-bit colours per line
    LINE_COLORS_PCHG = 3,  // changes of registers at given lines
};

struct FileSpan {
    int32_t offset;  // 0 when the chunk is absent
    uint32_t size;   // even size of its data
};

struct PictureReadState {
    IlbmReadState ilbm;  // first: the ILBM read side's steps work on it
    int32_t layout;
    int32_t delivery;
    int32_t lineColorKind;
    FileSpan lineColors;  // the SHAM, CTBL or PCHG chunk
    FileSpan cmyk;        // a CMYK chunk, when the page has no CMAP
    FileSpan body;        // the BODY (ABIT)
    int32_t rgbBits;      // 12 (RGBN) or 24 (RGB8) bits of colour per pixel
    int32_t ilbmColorKind;  // the colour kind the ILBM side gave the page
    // Owned from BeginPictureRows to EndPictureRows (picture_state.cpp).
    // 256 palette entries (blue, green, red, 0) of the current line; a HAM
    // page's are its base colours, in the ILBM state.
    uint8_t* colors;
    uint8_t* lineData;    // the line colour chunk as stored
    uint8_t* planeData;   // the decoded planes of a vertical page
    uint8_t* indexRow;    // one byte per pixel
    int64_t runPixels;    // pixels left of the current run of a run-counted page
    uint32_t runColor;    // its colour (blue, green, red)
    int32_t pchgLine;     // next line whose PCHG changes apply
    uint32_t pchgPosition;  // next byte of the PCHG changes
    // A DEEP pixel: its bytes, and the byte of each of red, green, blue and
    // alpha in it (DEEP_NO_ELEMENT for an absent alpha).
    int32_t deepPixelBytes;
    int32_t deepElementAt[4];
    // A TVDC page: the TVDC chunk's 16 deltas, and the DBOD's bytes that the
    // rows have not used yet.
    int16_t tvdcDeltas[16];
    uint32_t tvdcBytesLeft;
    // The last PROP of a LIST read so far: its FORM type (0: none) and what it
    // gives. Set by the container reading, kept across ResetPictureState.
    uint32_t propType;
    PageDefaults prop;
};

inline constexpr int32_t DEEP_NO_ELEMENT = -1;
inline constexpr uint16_t DEEP_TVDC = 5;  // DGBL compression: TVPaint's deltas
inline constexpr int32_t TVDC_DELTAS = 16;

inline PictureReadState& PictureState(const FormatInfo& info) {
    return *static_cast<PictureReadState*>(info.handlerState);
}

inline constexpr int32_t PALETTE_ENTRIES = 256;
inline constexpr int64_t PALETTE_BYTES = int64_t(PALETTE_ENTRIES) * HOST_COLOR_ENTRY_BYTES;

// --- State (picture_state.cpp)
void ResetPictureState(PictureReadState& state);
void ReleasePictureState(PictureReadState& state);

// --- Containers (picture_container.cpp): the FMSG_READ_HEADER handler.
int32_t ReadPictureContainer(int32_t handle, FormatInfo* info);

// --- Pages (picture_page.cpp): the page whose FORM type is type, its first
// chunk header at start.
int32_t ReadPicturePage(int32_t handle, FormatInfo* info, int64_t start, uint32_t type);
// A LIST's PROP (picture_container.cpp): its BMHD and CMAP become the defaults.
int32_t ReadPictureProperties(int32_t handle, FormatInfo* info, int64_t dataStart,
                              const CatMember& prop);

// --- Colours (picture_colors.cpp): FMSG_READ_PALETTE.
int32_t ReadPictureColors(int32_t handle, FormatInfo* info, HostPalette* palette);

// --- Rows (picture_rows.cpp): FMSG_BEGIN_READ_ROWS, FMSG_END_READ_ROWS.
int32_t BeginPictureRows(int32_t handle, FormatInfo* info, uint8_t* hostRow,
                         uint8_t* encodedRow);
int32_t EndPictureRows(FormatInfo* info);

// --- Layouts: each fills encodedRow with row y's plane rows (or chunky bytes).
int32_t ReadChunkyRow(int32_t handle, FormatInfo* info, uint8_t* hostRow, uint8_t* encodedRow);
// The decoded planes of a vertical page are held whole: at most this many bytes.
inline constexpr int64_t MAX_VERTICAL_PAGE_BYTES = int64_t(64) << 20;
// A page decoded whole is refused (-11) above MAX_VERTICAL_PAGE_BYTES, when described as when loaded.
int32_t CheckVerticalPageSize(const FormatInfo& info);
int32_t DecodeVerticalPlanes(int32_t handle, const FormatInfo& info, PictureReadState& state);
void CopyPlaneRows(const FormatInfo& info, const PictureReadState& state, int32_t y,
                   uint8_t* encodedRow);
int32_t ReadContiguousRow(int32_t handle, const FormatInfo& info, const PictureReadState& state,
                          int32_t y, uint8_t* encodedRow);
int32_t ReadRunCountedRow(int32_t handle, FormatInfo* info, uint8_t* hostRow);

// --- FORM DEEP (deep_page.cpp): the page header, and each row's pixels.
int32_t ReadDeepPage(int32_t handle, FormatInfo* info, int64_t start);
int32_t ReadDeepRow(int32_t handle, FormatInfo* info, uint8_t* hostRow, uint8_t* encodedRow);
// A TVDC row (tvdc_rows.cpp), read ahead into encodedRow, at most its
// encodedRowBytes: the 32-bit host row of its four elements.
int32_t ReadTvdcRow(int32_t handle, const FormatInfo& info, PictureReadState& state,
                    uint8_t* hostRow, uint8_t* encodedRow);

// --- Colours per line (line_colors.cpp): sets state.colors for line y.
int32_t LoadLineColors(int32_t handle, PictureReadState& state);
int32_t ApplyLineColors(PictureReadState& state, int32_t y, int32_t height);

// Each pixel's value from the plane rows, a byte per pixel.
void PlanesToIndices(uint8_t* const* planeRows, int32_t planes, int32_t width, uint8_t* out);
