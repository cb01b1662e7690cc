// FORM PBM rows: a byte per pixel, rows padded to even length, stored or
// ByteRun1 like ILBM's; pages of fewer than 8 planes keep their low bits.
#include <cstring>

#include "frame/protocol/result_codes.h"
#include "ilbm/pictures/picture_state.h"

int32_t ReadChunkyRow(int32_t handle, FormatInfo* info, uint8_t* hostRow, uint8_t* encodedRow) {
    const int32_t answer = ReadEncodedRow(handle, *info, encodedRow);
    if (answer != RESULT_OK) return answer;
    const int32_t bits = info->bitsPerPixel;
    if (bits == 8) {
        std::memcpy(hostRow, encodedRow, size_t(info->width));
        return RESULT_OK;
    }
    // Host rows of fewer bits hold the values packed, the first pixel highest.
    std::memset(hostRow, 0, size_t(info->stride));
    const uint32_t valueMask = (1u << bits) - 1;
    int64_t position = 0;
    for (int32_t x = 0; x < info->width; ++x) {
        const uint32_t value = encodedRow[x] & valueMask;
        for (int32_t k = bits - 1; k >= 0; --k, ++position) {
            if (((value >> k) & 1u) != 0) hostRow[position / 8] |= uint8_t(0x80u >> (position % 8));
        }
    }
    return RESULT_OK;
}
