// FORM DEEP rows of TVDC compression (TVPaint's). A row holds each element in
// turn, in the DPEL's order, as nibbles, the high one of a byte first. A nibble
// picks one of the TVDC chunk's 16 deltas, which is added to the element's
// value (0 at the start of each row), modulo 256, giving the next pixel's. A
// delta of 0 is followed by a nibble that repeats that value as many more
// times. Each element begins on a whole byte.
#include "frame/protocol/result_codes.h"
#include "host/kernel.h"
#include "ilbm/pictures/picture_state.h"

namespace {

// A 32-bit host pixel holds alpha, blue, green and red: the byte of each of
// red, green, blue and alpha.
constexpr int32_t HOST_BYTE_OF_ELEMENT[4] = {3, 2, 1, 0};
constexpr int32_t HOST_PIXEL_BYTES = 4;

struct NibbleSource {
    const uint8_t* bytes;
    size_t nibbles;  // twice the bytes read ahead
    size_t next;
};

bool NextNibble(NibbleSource& source, uint32_t* nibble) {
    if (source.next >= source.nibbles) return false;
    const uint8_t byte = source.bytes[source.next >> 1];
    *nibble = (source.next & 1) == 0 ? uint32_t(byte >> 4) : uint32_t(byte & 0xF);
    ++source.next;
    return true;
}

// One element's values for a row, written a host pixel apart from out on.
// Every nibble gives at least one pixel, so the work is bounded by the width.
int32_t DecodeElement(NibbleSource& source, const int16_t* deltas, int32_t width, uint8_t* out) {
    uint8_t value = 0;
    for (int32_t x = 0; x < width;) {
        uint32_t nibble = 0;
        if (!NextNibble(source, &nibble)) return RESULT_INPUT_ENDED_IN_ROW;
        value = uint8_t(value + deltas[nibble]);
        out[size_t(x++) * HOST_PIXEL_BYTES] = value;
        if (deltas[nibble] != 0) continue;
        uint32_t repeats = 0;
        if (!NextNibble(source, &repeats)) return RESULT_INPUT_ENDED_IN_ROW;
        if (repeats > uint32_t(width - x)) return RESULT_NOT_THIS_FORMAT;  // past the row's end
        for (; repeats > 0; --repeats) out[size_t(x++) * HOST_PIXEL_BYTES] = value;
    }
    source.next = (source.next + 1) & ~size_t(1);
    return RESULT_OK;
}

// The page has four elements, red, green, blue and alpha, each once.
int32_t DecodeRow(NibbleSource& source, const FormatInfo& info, const PictureReadState& state,
                  uint8_t* hostRow) {
    for (int32_t place = 0; place < 4; ++place) {
        int32_t element = 0;
        while (element < 3 && state.deepElementAt[element] != place) ++element;
        uint8_t* out = hostRow + HOST_BYTE_OF_ELEMENT[element];
        const int32_t answer = DecodeElement(source, state.tvdcDeltas, info.width, out);
        if (answer != RESULT_OK) return answer;
    }
    return RESULT_OK;
}

}  // namespace

int32_t ReadTvdcRow(int32_t handle, const FormatInfo& info, PictureReadState& state,
                    uint8_t* hostRow, uint8_t* encodedRow) {
    if (info.width <= 0) return RESULT_OK;
    // An element takes at most a byte per pixel (a delta of 0 and its count for
    // each), so a row fits in the encoded row; no further than the DBOD's end.
    uint32_t wanted = uint32_t(info.encodedRowBytes);
    if (wanted > state.tvdcBytesLeft) wanted = state.tvdcBytesLeft;
    const int32_t got = wanted == 0 ? 0 : KernelRead(handle, encodedRow, wanted);
    if (got < 0) return RESULT_READ_FAILED;
    NibbleSource source{encodedRow, size_t(got) * 2, 0};
    const int32_t answer = DecodeRow(source, info, state, hostRow);
    if (answer != RESULT_OK) return answer;
    // Give back the read-ahead this row did not use: the next row starts there.
    const int32_t used = int32_t(source.next / 2);
    if (KernelSeek(handle, used - got, KERNEL_SEEK_CURRENT) < 0) return RESULT_READ_FAILED;
    state.tvdcBytesLeft -= uint32_t(used);
    return RESULT_OK;
}
