#include <algorithm>

#include "frame/result_codes.h"
#include "host/kernel.h"
#include "ilbm/common/chunk.h"
#include "ilbm/read/header_reader.h"
#include "ilbm/read/header_scan.h"

namespace {

constexpr uint32_t CAMG_BYTES = 4;
constexpr uint32_t CAMG_HAM = 0x800;
constexpr uint32_t CAMG_EXTRA_HALFBRITE = 0x80;
constexpr int32_t HALFBRITE_PLANES = 6;

// The read state is not cleared by the driver: empty everything a later
// message could mistake for its own.
void ResetPageState(IlbmReadState* state) {
    state->cmapOffset = 0;
    state->bodyOffset = 0;
    state->cmapSize = 0;
    state->ham = 0;
    state->halfbrite = 0;
    state->planeRows = nullptr;
    state->hamPixels = nullptr;
    state->hamIndexRow = nullptr;
    state->hamPalette = nullptr;
    state->hamPaletteEntries = 0;
}

// Finds the BMHD from position on, reads its fields and leaves position at the
// chunk after it.
int32_t FindBmhd(int32_t handle, IlbmReadState* state, int64_t* position) {
    for (;;) {
        ChunkHeader header{};
        if (ReadChunkHeader(handle, &header) != CHUNK_HEADER_BYTES) return RESULT_READ_FAILED;
        const int64_t dataStart = *position + CHUNK_HEADER_BYTES;
        uint64_t skip = header.evenSize;
        if (header.id == ID_BMHD) {
            if (KernelRead(handle, state->bmhd, BMHD_BYTES) != BMHD_BYTES) {
                return RESULT_READ_FAILED;
            }
            skip = std::max<uint64_t>(BMHD_BYTES, header.evenSize);
        }
        const int32_t moved = MoveForwardTo(handle, dataStart + int64_t(skip), position);
        if (moved != RESULT_OK) return moved;
        if (header.id == ID_BMHD) return RESULT_OK;
    }
}

// Reads a CAMG word; bytes missing from the file count as 0.
uint32_t ReadDisplayModes(int32_t handle) {
    uint8_t bytes[CAMG_BYTES] = {};
    KernelRead(handle, bytes, CAMG_BYTES);
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
           uint32_t(bytes[3]);
}

// Scans the chunks after the BMHD up to and including the BODY; displayModes
// receives the last CAMG word.
int32_t ScanPageChunks(int32_t handle, IlbmReadState* state, int64_t position,
                       uint32_t* displayModes) {
    for (;;) {
        ChunkHeader header{};
        if (ReadChunkHeader(handle, &header) != CHUNK_HEADER_BYTES) {
            return RESULT_NOT_THIS_FORMAT;
        }
        const int64_t dataStart = position + CHUNK_HEADER_BYTES;
        uint64_t skip = header.evenSize;
        const bool body = header.id == ID_BODY || header.id == ID_BODY_LOWER;
        if (header.id == ID_CAMG || header.id == ID_CAMG_LOWER) {
            *displayModes = ReadDisplayModes(handle);
            skip = std::max<uint64_t>(CAMG_BYTES, header.evenSize);
        }
        const int32_t moved = MoveForwardTo(handle, dataStart + int64_t(skip), &position);
        if (moved != RESULT_OK) return moved;
        // The chunk ends at a reachable position, so its offsets fit 32 bits.
        if (header.id == ID_CMAP || header.id == ID_CMAP_LOWER) {
            state->cmapOffset = int32_t(dataStart);
            state->cmapSize = uint32_t(header.evenSize);
        }
        if (body) {
            state->bodyOffset = int32_t(dataStart);
            return RESULT_OK;
        }
    }
}

}  // namespace

int32_t ReadPageHeaderAt(int32_t handle, FormatInfo* info, int64_t start) {
    auto* state = static_cast<IlbmReadState*>(info->handlerState);
    ResetPageState(state);
    int64_t position = start;
    int32_t result = FindBmhd(handle, state, &position);
    if (result != RESULT_OK) return result;
    if (BmhdWidth(*state) > MAX_PAGE_DIMENSION || BmhdHeight(*state) > MAX_PAGE_DIMENSION) {
        return RESULT_TOO_LARGE;
    }
    uint32_t displayModes = 0;
    result = ScanPageChunks(handle, state, position, &displayModes);
    if (result != RESULT_OK) return result;
    const bool ham = (displayModes & CAMG_HAM) != 0;
    state->ham = ham ? 1 : 0;
    const bool halfbrite = !ham && BmhdPlanes(*state) == HALFBRITE_PLANES &&
                           (displayModes & CAMG_EXTRA_HALFBRITE) != 0;
    state->halfbrite = halfbrite ? 1 : 0;
    result = ValidatePage(*state);
    if (result != RESULT_OK) return result;
    FillPageFields(*state, info);
    return RESULT_OK;
}

int32_t ReadPageHeader(int32_t handle, FormatInfo* info) {
    const int32_t start = KernelSeek(handle, 0, KERNEL_SEEK_CURRENT);
    if (start < 0) return RESULT_CANNOT_POSITION;
    return ReadPageHeaderAt(handle, info, start);
}
