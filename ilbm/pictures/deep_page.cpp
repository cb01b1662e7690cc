// FORM DEEP (TVPaint): DGBL gives the display size and the compression, DPEL
// the elements of a pixel (type and bits each), DLOC the page's own size, and
// DBOD the pixels, a row of whole pixels after another, stored or ByteRun1, or
// by TVDC's deltas (tvdc_rows.cpp), whose table a TVDC chunk before the DBOD holds.
// Pages of 8-bit red, green and blue elements, with or without an 8-bit alpha,
// in any order, are read: 24-bit rows, or 32-bit rows with the alpha; TVDC
// pages have the alpha.
#include <cstring>

#include "frame/protocol/result_codes.h"
#include "host/kernel.h"
#include "ilbm/pictures/picture_ids.h"
#include "ilbm/pictures/picture_state.h"

namespace {

constexpr int32_t DGBL_BYTES = 8;  // display width, height, compression; two aspect bytes
constexpr int32_t DLOC_BYTES = 8;  // width, height, x, y
constexpr int32_t DPEL_COUNT_BYTES = 4;
constexpr int32_t DPEL_ELEMENT_BYTES = 4;  // type, bit depth
constexpr uint32_t MAX_DEEP_ELEMENTS = 4;  // red, green, blue, alpha
constexpr int32_t TVDC_BYTES = 2 * TVDC_DELTAS;  // 16 signed big-endian words
constexpr int32_t ELEMENT_BITS = 8;
constexpr uint16_t DEEP_STORED = 0;
constexpr uint16_t DEEP_RUN_LENGTH = 1;
// DPEL element types 1-4: red, green, blue, alpha; index = type - 1.
constexpr int32_t ELEMENT_RED = 0, ELEMENT_GREEN = 1, ELEMENT_BLUE = 2, ELEMENT_ALPHA = 3;

struct DeepHeader {
    uint16_t width;
    uint16_t height;
    uint16_t compression;
    bool globalSeen;
    bool elementsSeen;
    bool deltasSeen;
    uint32_t bodySize;
};

uint16_t Word(const uint8_t* bytes) { return uint16_t(bytes[0] << 8 | bytes[1]); }

int32_t ReadFields(int32_t handle, uint8_t* to, int32_t count, uint64_t chunkSize) {
    if (chunkSize < uint64_t(count)) return RESULT_NOT_THIS_FORMAT;
    return KernelRead(handle, to, uint32_t(count)) == count ? RESULT_OK : RESULT_NOT_THIS_FORMAT;
}

// The elements must be red, green and blue (and alpha) of 8 bits, each once.
int32_t ReadElements(int32_t handle, PictureReadState& state, uint64_t chunkSize) {
    uint8_t count[DPEL_COUNT_BYTES];
    int32_t answer = ReadFields(handle, count, DPEL_COUNT_BYTES, chunkSize);
    if (answer != RESULT_OK) return answer;
    const uint32_t elements = uint32_t(count[0]) << 24 | uint32_t(count[1]) << 16 |
                              uint32_t(count[2]) << 8 | count[3];
    if (elements < 3 || elements > MAX_DEEP_ELEMENTS) return RESULT_UNSUPPORTED_VARIANT;
    uint8_t types[MAX_DEEP_ELEMENTS * DPEL_ELEMENT_BYTES];
    const int32_t bytes = int32_t(elements) * DPEL_ELEMENT_BYTES;
    answer = ReadFields(handle, types, bytes, chunkSize - DPEL_COUNT_BYTES);
    if (answer != RESULT_OK) return answer;
    for (int32_t& at : state.deepElementAt) at = DEEP_NO_ELEMENT;
    for (uint32_t k = 0; k < elements; ++k) {
        const uint16_t type = Word(types + k * DPEL_ELEMENT_BYTES);
        const uint16_t bits = Word(types + k * DPEL_ELEMENT_BYTES + 2);
        if (type < 1 || type > 4 || bits != ELEMENT_BITS) return RESULT_UNSUPPORTED_VARIANT;
        if (state.deepElementAt[type - 1] != DEEP_NO_ELEMENT) return RESULT_UNSUPPORTED_VARIANT;
        state.deepElementAt[type - 1] = int32_t(k);
    }
    for (int32_t e : {ELEMENT_RED, ELEMENT_GREEN, ELEMENT_BLUE}) {
        if (state.deepElementAt[e] == DEEP_NO_ELEMENT) return RESULT_UNSUPPORTED_VARIANT;
    }
    state.deepPixelBytes = int32_t(elements);
    return RESULT_OK;
}

// Of a longer chunk the first 16 words are the table.
int32_t ReadDeltas(int32_t handle, PictureReadState& state, uint64_t chunkSize) {
    uint8_t words[TVDC_BYTES];
    const int32_t answer = ReadFields(handle, words, TVDC_BYTES, chunkSize);
    if (answer != RESULT_OK) return answer;
    for (int32_t k = 0; k < TVDC_DELTAS; ++k) state.tvdcDeltas[k] = int16_t(Word(words + 2 * k));
    return RESULT_OK;
}

int32_t ReadDeepChunk(int32_t handle, PictureReadState& state, const ChunkHeader& chunk,
                      DeepHeader& deep) {
    uint8_t fields[DGBL_BYTES];
    if (chunk.id == ID_DGBL) {
        const int32_t answer = ReadFields(handle, fields, DGBL_BYTES, chunk.evenSize);
        if (answer != RESULT_OK) return answer;
        deep.width = Word(fields);
        deep.height = Word(fields + 2);
        deep.compression = Word(fields + 4);
        deep.globalSeen = true;
    } else if (chunk.id == ID_DLOC) {
        const int32_t answer = ReadFields(handle, fields, DLOC_BYTES, chunk.evenSize);
        if (answer != RESULT_OK) return answer;
        deep.width = Word(fields);
        deep.height = Word(fields + 2);
    } else if (chunk.id == ID_DPEL) {
        deep.elementsSeen = true;
        return ReadElements(handle, state, chunk.evenSize);
    } else if (chunk.id == ID_TVDC) {
        deep.deltasSeen = true;
        return ReadDeltas(handle, state, chunk.size);  // the pad byte is no delta
    }
    return RESULT_OK;
}

// Walks the chunks to the DBOD; each step moves forward in the file.
int32_t ScanDeepChunks(int32_t handle, PictureReadState& state, int64_t start, DeepHeader& deep) {
    int64_t position = start;
    for (;;) {
        ChunkHeader chunk{};
        if (ReadChunkHeader(handle, &chunk) != CHUNK_HEADER_BYTES) return RESULT_NOT_THIS_FORMAT;
        const int64_t dataStart = position + CHUNK_HEADER_BYTES;
        if (chunk.id == ID_DBOD) {
            if (dataStart > MAX_FILE_POSITION) return RESULT_NOT_THIS_FORMAT;
            state.ilbm.bodyOffset = int32_t(dataStart);
            deep.bodySize = chunk.size;
            return RESULT_OK;
        }
        const int32_t answer = ReadDeepChunk(handle, state, chunk, deep);
        if (answer != RESULT_OK) return answer;
        const int32_t moved = MoveForwardTo(handle, dataStart + int64_t(chunk.evenSize), &position);
        if (moved != RESULT_OK) return moved;
    }
}

constexpr char STORED_NAME[COMPRESSION_NAME_BYTES] = "No Compression";
constexpr char RUN_LENGTH_NAME[COMPRESSION_NAME_BYTES] = "Run Length";
constexpr char TVDC_NAME[COMPRESSION_NAME_BYTES] = "TVDC";

// TVDC rows are read of four elements, red, green, blue and alpha: how rows
// of other elements are laid out is not known.
int32_t CheckCompression(const PictureReadState& state, const DeepHeader& deep) {
    if (deep.compression == DEEP_STORED || deep.compression == DEEP_RUN_LENGTH) return RESULT_OK;
    if (deep.compression != DEEP_TVDC || state.deepPixelBytes != int32_t(MAX_DEEP_ELEMENTS)) {
        return RESULT_UNSUPPORTED_VARIANT;
    }
    return deep.deltasSeen ? RESULT_OK : RESULT_NOT_THIS_FORMAT;
}

int32_t CheckDeepPage(const PictureReadState& state, const DeepHeader& deep) {
    if (!deep.globalSeen || !deep.elementsSeen) return RESULT_NOT_THIS_FORMAT;
    const int32_t answer = CheckCompression(state, deep);
    if (answer != RESULT_OK) return answer;
    if (deep.width > MAX_PAGE_DIMENSION || deep.height > MAX_PAGE_DIMENSION) {
        return RESULT_TOO_LARGE;
    }
    // Stored rows are read as they lie: the DBOD must hold them all.
    const int64_t rows = int64_t(deep.width) * state.deepPixelBytes * deep.height;
    if (deep.compression == DEEP_STORED && int64_t(deep.bodySize) < rows) {
        return RESULT_NOT_THIS_FORMAT;
    }
    return RESULT_OK;
}

void FillDeepFields(PictureReadState& state, const DeepHeader& deep, FormatInfo* info) {
    // The ILBM side's row steps see a true-colour page of the DBOD's compression.
    state.ilbm.bmhd.w = deep.width;
    state.ilbm.bmhd.h = deep.height;
    state.ilbm.bmhd.nPlanes = 24;
    state.ilbm.bmhd.compression = uint8_t(deep.compression);
    state.layout = LAYOUT_DEEP;
    state.ilbmColorKind = COLOR_KIND_TRUE_COLOR;
    const bool alpha = state.deepElementAt[ELEMENT_ALPHA] != DEEP_NO_ELEMENT;
    info->width = deep.width;
    info->height = deep.height;
    info->bitsPerPixel = alpha ? 32 : 24;
    info->colorKind = COLOR_KIND_TRUE_COLOR;
    info->colorOrder = KERNEL_COLOR_ORDER_BGR;
    info->rowsPerStrip = 1;
    info->imageSize = uint32_t(HostStride(info->bitsPerPixel, deep.width)) * deep.height;
    const char* name = deep.compression == DEEP_STORED       ? STORED_NAME
                       : deep.compression == DEEP_RUN_LENGTH ? RUN_LENGTH_NAME
                                                             : TVDC_NAME;
    std::memcpy(info->compressionName, name, COMPRESSION_NAME_BYTES);
    info->planeRowBytes = 0;
    info->encodedRowBytes = int32_t(deep.width) * state.deepPixelBytes;
    info->bodyOffset = state.ilbm.bodyOffset;
    state.tvdcBytesLeft = deep.bodySize;
}

}  // namespace

int32_t ReadDeepPage(int32_t handle, FormatInfo* info, int64_t start) {
    PictureReadState& state = PictureState(*info);
    DeepHeader deep{};
    int32_t answer = ScanDeepChunks(handle, state, start, deep);
    if (answer == RESULT_OK) answer = CheckDeepPage(state, deep);
    if (answer != RESULT_OK) return answer;
    FillDeepFields(state, deep, info);
    return RESULT_OK;
}

int32_t ReadDeepRow(int32_t handle, FormatInfo* info, uint8_t* hostRow, uint8_t* encodedRow) {
    PictureReadState& state = PictureState(*info);
    if (BmhdCompression(state.ilbm) == DEEP_TVDC) {
        return ReadTvdcRow(handle, *info, state, hostRow, encodedRow);
    }
    const int32_t answer = ReadEncodedRow(handle, *info, encodedRow);
    if (answer != RESULT_OK) return answer;
    const int32_t* at = state.deepElementAt;
    const bool alpha = at[ELEMENT_ALPHA] != DEEP_NO_ELEMENT;
    // Host pixels: blue, green, red; with alpha, alpha first.
    uint8_t* out = hostRow;
    for (int32_t x = 0; x < info->width; ++x) {
        const uint8_t* pixel = encodedRow + size_t(x) * size_t(state.deepPixelBytes);
        if (alpha) *out++ = pixel[at[ELEMENT_ALPHA]];
        *out++ = pixel[at[ELEMENT_BLUE]];
        *out++ = pixel[at[ELEMENT_GREEN]];
        *out++ = pixel[at[ELEMENT_RED]];
    }
    return RESULT_OK;
}
