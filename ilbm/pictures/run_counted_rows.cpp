// FORM RGBN and RGB8 rows: the BODY is a run of records, each a colour and a
// repeat count, running on across rows. RGBN: a word of 4 bits each of red,
// green and blue, a genlock bit and a 3-bit count; RGB8: a byte each of red,
// green and blue and a byte of genlock bit and 7-bit count. A count of 0 is
// followed by a count byte, and a byte of 0 by a count word.
#include "frame/protocol/result_codes.h"
#include "host/kernel.h"
#include "ilbm/pictures/picture_state.h"

namespace {

constexpr int32_t RGBN_RECORD_BYTES = 2;
constexpr int32_t RGB8_RECORD_BYTES = 4;
constexpr int32_t RGBN_BITS = 12;

int32_t ReadExactly(int32_t handle, uint8_t* to, int32_t count) {
    const int32_t got = KernelRead(handle, to, uint32_t(count));
    if (got < 0) return RESULT_READ_FAILED;
    return got == count ? RESULT_OK : RESULT_INPUT_ENDED_IN_ROW;
}

int32_t ReadLongCount(int32_t handle, int64_t* count) {
    uint8_t byte = 0;
    int32_t answer = ReadExactly(handle, &byte, 1);
    *count = byte;
    if (answer != RESULT_OK || byte != 0) return answer;
    uint8_t word[2] = {};
    answer = ReadExactly(handle, word, 2);
    *count = int64_t(word[0]) << 8 | word[1];
    return answer;
}

// The next record: its colour (blue, green, red) and count of pixels.
int32_t ReadRecord(int32_t handle, int32_t rgbBits, uint32_t* color, int64_t* count) {
    uint8_t record[RGB8_RECORD_BYTES] = {};
    const bool rgbn = rgbBits == RGBN_BITS;
    const int32_t answer = ReadExactly(handle, record, rgbn ? RGBN_RECORD_BYTES : RGB8_RECORD_BYTES);
    if (answer != RESULT_OK) return answer;
    uint32_t red = record[0], green = record[1], blue = record[2];
    if (rgbn) {
        red = (record[0] >> 4) * 17;
        green = (record[0] & 0xF) * 17;
        blue = (record[1] >> 4) * 17;
        *count = record[1] & 0x7;
    } else {
        *count = record[3] & 0x7F;
    }
    *color = blue | green << 8 | red << 16;
    return *count == 0 ? ReadLongCount(handle, count) : RESULT_OK;
}

}  // namespace

int32_t ReadRunCountedRow(int32_t handle, FormatInfo* info, uint8_t* hostRow) {
    PictureReadState& state = PictureState(*info);
    // Each record moves on in the file, so a row costs at most one read per pixel
    // and records of no pixels end with the file.
    for (int32_t x = 0; x < info->width;) {
        if (state.runPixels == 0) {
            const int32_t answer = ReadRecord(handle, state.rgbBits, &state.runColor, &state.runPixels);
            if (answer != RESULT_OK) return answer;
            continue;
        }
        for (; x < info->width && state.runPixels > 0; ++x, --state.runPixels) {
            uint8_t* pixel = hostRow + 3 * size_t(x);
            pixel[0] = uint8_t(state.runColor);
            pixel[1] = uint8_t(state.runColor >> 8);
            pixel[2] = uint8_t(state.runColor >> 16);
        }
    }
    return RESULT_OK;
}
