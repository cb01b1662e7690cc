// The read handler's private state for one page.
#pragma once

#include <cstdint>

struct IlbmReadState {
    uint8_t bmhd[20];       // the BMHD data as stored; w and h stay big-endian
    int32_t cmapOffset;     // first byte of the CMAP data, 0 when there is none
    int32_t bodyOffset;     // first byte of the BODY data
    uint32_t cmapSize;      // even size of the CMAP data
    int32_t ham;            // 1 on a HAM page
    uint8_t** planeRows;    // nPlanes pointers into the encoded row
    uint8_t** hamPixels;    // per-pixel output positions of a HAM page
    uint8_t* hamIndexRow;   // packed HAM codes of one row
    uint8_t* hamPalette;    // base colours of a HAM page, 4 bytes each
    int32_t halfbrite;      // 1 on a 6-plane extra-halfbrite page (CAMG 0x80, no HAM)
    uint32_t hamPaletteEntries;  // entries in hamPalette
};

// Byte offsets of the BMHD fields.
inline constexpr int BMHD_BYTES = 20;
inline constexpr int BMHD_N_PLANES = 8;
inline constexpr int BMHD_MASKING = 9;
inline constexpr int BMHD_COMPRESSION = 10;

inline constexpr uint8_t MASKING_HAS_MASK = 1;

inline int32_t BmhdWidth(const IlbmReadState& state) {
    return state.bmhd[0] * 256 + state.bmhd[1];
}
inline int32_t BmhdHeight(const IlbmReadState& state) {
    return state.bmhd[2] * 256 + state.bmhd[3];
}
inline int32_t BmhdPlanes(const IlbmReadState& state) { return state.bmhd[BMHD_N_PLANES]; }
inline int32_t BmhdMasking(const IlbmReadState& state) { return state.bmhd[BMHD_MASKING]; }
inline int32_t BmhdCompression(const IlbmReadState& state) {
    return state.bmhd[BMHD_COMPRESSION];
}
