// The record a driver shares with a format handler for one call, the message
// numbers, and the parameter records the drivers build for them.
#pragma once

#include <cstdint>

#include "host/host_records.h"

struct FormatInfo {
    int32_t colorKind;         // 0 plain planes, 1 24-bit, 2 default palette
    int32_t width;
    int32_t height;
    int32_t format;            // FORMAT_ILBM or FORMAT_ILBM_CAT
    uint32_t imageSize;        // stride × height
    uint32_t saveFlags;
    uint32_t pageNumber;       // from 1
    int32_t pageCount;
    int32_t planeRowBytes;
    void* handlerState;
    int32_t bodyOffset;
    int32_t handlerStateSize;
    int32_t bitsPerPixel;
    char compressionName[20];
    int32_t colorOrder;        // of a pixel's colour bytes in host rows: KERNEL_COLOR_ORDER_BGR
    int32_t rowsPerStrip;
    int32_t encodedRowBytes;
    int32_t stride;
};

inline constexpr int32_t COLOR_KIND_PLANES = 0;
inline constexpr int32_t COLOR_KIND_TRUE_COLOR = 1;
inline constexpr int32_t COLOR_KIND_DEFAULT_PALETTE = 2;

enum FormatMessage : uint32_t {
    FMSG_READ_STATE_SIZE = 1,
    FMSG_WRITE_STATE_SIZE = 2,
    FMSG_READ_HEADER = 3,
    FMSG_PREPARE_WRITE = 4,
    FMSG_WRITE_HEADER = 5,
    FMSG_READ_ROWS = 6,
    FMSG_WRITE_ROWS = 7,
    FMSG_READ_PALETTE = 8,
    FMSG_WRITE_PALETTE = 9,
    FMSG_QUERY_FLAG = 10,
    FMSG_READ_DONE = 11,
    FMSG_READ_INIT = 13,
    FMSG_BEGIN_READ_ROWS = 15,
    FMSG_END_READ_ROWS = 16,
    FMSG_BEGIN_WRITE_ROWS = 17,
    FMSG_END_WRITE_ROWS = 18,
};

// A message procedure: (message, file handle or 0, parameter) → result code.
using FormatProc = int32_t (*)(uint32_t message, int32_t handle, void* parameter);

struct PaletteRequest {
    FormatInfo* formatInfo;
    HostPalette palette;  // out, preset to none
};

struct PrepareWriteRequest {
    FormatInfo* formatInfo;
    SaveRequest* saveRequest;
};

struct ColorMapRequest {
    FormatInfo* formatInfo;
    HostColorTable* colorTable;
};

struct RowBuffers {
    uint8_t* hostRow;     // one host row
    uint8_t* encodedRow;  // one file row
};

struct RowRequest {
    FormatInfo* formatInfo;
    RowBuffers* buffers;
    int32_t rowEnd;  // row index after the current strip
};

// Bytes of one plane row of a file: plane rows are padded to whole 16-bit words.
inline constexpr int64_t PlaneRowBytes(int64_t width) { return 2 * ((width + 15) / 16); }

// Bytes of one host row: rows are padded to whole 32-bit words.
inline constexpr int64_t HostStride(int64_t bitsPerPixel, int64_t width) {
    return ((bitsPerPixel * width + 31) / 32) * 4;
}
