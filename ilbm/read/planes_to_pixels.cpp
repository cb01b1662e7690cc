#include "ilbm/read/plane_conversion.h"

#include <cstring>

#include "ilbm/read/read_state.h"

namespace {

// Bit position of a stream: most significant bit first within each byte.
bool StreamBit(const uint8_t* bytes, int64_t position) {
    return ((bytes[position / 8] >> (7 - position % 8)) & 1u) != 0;
}

void SetStreamBit(uint8_t* bytes, int64_t position) {
    bytes[position / 8] |= uint8_t(0x80u >> (position % 8));
}

}  // namespace

// Gathers each position's bits from the planes, the highest plane first, and
// appends them to the output stream until the output or the plane rows end.
void PlanesToPixels(const FormatInfo* info, uint8_t* output, int32_t length,
                    uint8_t* const* planeRows) {
    if (length <= 0) return;
    std::memset(output, 0, size_t(length));
    const auto& state = *static_cast<const IlbmReadState*>(info->handlerState);
    const int32_t planes = BmhdPlanes(state);
    const int64_t positions = int64_t(info->planeRowBytes) * 8;
    const int64_t outputBits = int64_t(length) * 8;
    int64_t bit = 0;
    for (int64_t x = 0; x < positions && planes > 0; ++x) {
        for (int32_t k = planes - 1; k >= 0; --k) {
            if (bit == outputBits) return;
            if (StreamBit(planeRows[k], x)) SetStreamBit(output, bit);
            ++bit;
        }
    }
}

uint8_t ExtractPixelBits(const uint8_t* row, int32_t index, int32_t bits) {
    int64_t position = int64_t(index) * bits;
    uint32_t value = 0;
    for (int32_t k = bits - 1; k >= 0; --k, ++position) {
        if (StreamBit(row, position)) value |= 1u << k;
    }
    return uint8_t(value);
}
