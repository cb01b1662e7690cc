// The read side's private state for one page, and the steps its files share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "frame/protocol/format_info.h"
#include "ilbm/common/kernel_source.h"
#include "ilbm/structure/ilbm_records.h"
#include "ilbm/structure/refusals.h"
#include "ilbm/common/vector_path.h"

struct IlbmReadState {
    BitmapHeader bmhd;
    int32_t cmapOffset;     // first byte of the CMAP data, 0 when there is none
    int32_t bodyOffset;     // first byte of the BODY data
    uint32_t cmapSize;      // the CMAP's size field: its colours, without a pad byte
    int32_t ham;            // 1 on a HAM page
    uint8_t** planeRows;    // nPlanes pointers into the encoded row
    uint8_t** hamPixels;    // per-pixel output positions of a HAM page
    uint8_t* hamIndexRow;   // packed HAM codes of one row
    uint8_t* hamPalette;    // base colours of a HAM page, 4 bytes each
    int32_t halfbrite;      // 1 on a 6-plane extra-halfbrite page (CAMG 0x80, no HAM)
    uint32_t hamPaletteEntries;  // entries in hamPalette
    // 1 when the page is read as the Amiga displays it: HAM values scaled to 8
    // bits, HAM lines from colour 0, HAM below 6 planes by the HAM6 rule, EHB
    // colours 32-63 always the halves of 0-31. The ILBM read side never sets it.
    int32_t amigaDisplay;
};

inline int32_t BmhdWidth(const IlbmReadState& state) { return state.bmhd.w; }
inline int32_t BmhdHeight(const IlbmReadState& state) { return state.bmhd.h; }
inline int32_t BmhdPlanes(const IlbmReadState& state) { return state.bmhd.nPlanes; }
inline int32_t BmhdMasking(const IlbmReadState& state) { return state.bmhd.masking; }
inline int32_t BmhdCompression(const IlbmReadState& state) { return state.bmhd.compression; }

// --- The state's buffers (read_state.cpp): each is handed to the state, which
// releases them all in ReleaseReadState.

void ResetReadState(IlbmReadState* state);
// The HAM base colours, count entries of 4 bytes.
void KeepHamPalette(IlbmReadState& state, std::unique_ptr<uint8_t[]> entries, uint32_t count);
void KeepRowTables(IlbmReadState& state, std::unique_ptr<uint8_t*[]> planeRows,
                   std::unique_ptr<uint8_t*[]> hamPixels, std::unique_ptr<uint8_t[]> hamIndexRow);
void ReleaseReadState(IlbmReadState& state);

// --- Header reading (header.cpp)

inline constexpr int COMPRESSION_NAME_COUNT = 6;
inline constexpr int COMPRESSION_NAME_BYTES = 20;
extern const char CompressionNames[COMPRESSION_NAME_COUNT][COMPRESSION_NAME_BYTES];

// Positions are offsets a signed 32-bit seek can reach; a chunk that ends
// beyond this cannot be skipped and refuses the file.
inline constexpr int64_t MAX_FILE_POSITION = INT32_MAX;

// Reads an 8-byte chunk header at the current position; answers the bytes
// read (a header only when it is CHUNK_HEADER_BYTES) or -1.
int32_t ReadChunkHeader(int32_t handle, ChunkHeader* header);

// Seeks to next, the start of the following header, and stores it in position.
// Answers 1; -9, without moving, when a 32-bit seek cannot reach it; -4 when
// the seek fails.
int32_t MoveForwardTo(int32_t handle, int64_t next, int64_t* position);

// Reads a CAT member's 12-byte header; remaining is the distance from just
// after its type to the member's end (even size − 4, which may be negative).
int32_t ReadNextChunkHeader(int32_t handle, int64_t* remaining);

// ReadPageHeader for a page whose first chunk header lies at start, where the
// file is positioned.
int32_t ReadPageHeaderAt(int32_t handle, FormatInfo* info, int64_t start);
// The same for a page whose pixels are in a chunk of another id (ACBM's ABIT).
int32_t ReadPageHeaderWith(int32_t handle, FormatInfo* info, int64_t start, uint32_t bodyId);
int32_t ReadPageHeader(int32_t handle, FormatInfo* info);

// What a LIST's PROP gives the FORMs of its type: the BMHD and the CMAP that a
// FORM without its own takes.
struct PageDefaults {
    int32_t hasBmhd;
    BitmapHeader bmhd;
    int32_t cmapOffset;  // first byte of the CMAP data, 0 when the PROP has none
    uint32_t cmapSize;
};
// ReadPageHeaderWith on a page that takes what it lacks from defaults (or nothing).
int32_t ReadPageHeaderFrom(int32_t handle, FormatInfo* info, int64_t start, uint32_t bodyId,
                           const PageDefaults* defaults);

// The pages a container holds: which FORM types are pages, and how the header
// of such a page is read (its first chunk header at start, where the file is).
// readProperties reads a PROP of a LIST (its chunks from dataStart on); without
// it a LIST file is refused.
struct PageKinds {
    bool (*isPage)(uint32_t formType);
    int32_t (*readPage)(int32_t handle, FormatInfo* info, int64_t start, uint32_t formType);
    int32_t (*readProperties)(int32_t handle, FormatInfo* info, int64_t dataStart,
                              const CatMember& prop);
};
// FORM ILBM pages, by ReadPageHeaderAt.
extern const PageKinds ILBM_PAGES;
// The container, then the requested page's header: ReadContainerHeader for
// other kinds of pages.
int32_t ReadContainerHeaderOf(int32_t handle, FormatInfo* info, const PageKinds& kinds);

// The result code of each reason for refusing a file.
int32_t RefusalResult(Refusal refusal);

// The checks a scanned page must pass: 1, -9 or -16.
int32_t ValidatePage(const IlbmReadState& state);
// The page fields of FormatInfo, from a scanned and validated page.
void FillPageFields(const IlbmReadState& state, FormatInfo* info);

// The index in CompressionNames for a page's compression byte, HAM flag and planes.
int CompressionNameIndex(uint8_t compression, bool ham, int32_t planes);

// --- Rows (rows.cpp)

// The HAM index row: one byte per pixel, padded to whole 32-bit words.
inline size_t HamRowBytes(const FormatInfo& info) { return size_t(HostStride(8, info.width)); }

int32_t UnpackByteRun1Row(const FormatInfo* info, int32_t handle, uint8_t* destination,
                          int32_t length);

// Decodes ByteRun1 groups from input (inputBytes long) until length bytes are
// produced. consumed receives the input position reached: after the last group
// on success, at the failing group's header on failure. Answers 1, -9 or -37.
// Nothing is written from length on; on failure the bytes after those produced
// may have been written.
int32_t DecodeByteRun1(const uint8_t* input, size_t inputBytes, uint8_t* destination,
                       size_t length, size_t* consumed);

// --- Plane conversion (planes.cpp) and HAM (ham.cpp)

void PlanesToPixels(const FormatInfo* info, uint8_t* output, int32_t length,
                    uint8_t* const* planeRows);
// The same on a given vector path (one that VectorPathRuns), for the tests.
void PlanesToPixelsOn(VectorPath path, const FormatInfo* info, uint8_t* output, int32_t length,
                      uint8_t* const* planeRows);
uint8_t ExtractPixelBits(const uint8_t* row, int32_t index, int32_t bits);
// The next file row into encodedRow, as stored or ByteRun1-compressed.
int32_t ReadEncodedRow(int32_t handle, const FormatInfo& info, uint8_t* encodedRow);
// The host row of the file row in encodedRow (the row tables of BeginReadRows).
int32_t DeliverEncodedRow(FormatInfo* info, uint8_t* hostRow);

int32_t ExpandHamRow(const FormatInfo* info, const uint8_t* indexRow, uint8_t* const* hamPixels);
