#include <algorithm>
#include <cstring>

#include "frame/protocol/result_codes.h"
#include "ilbm/common/packed_words.h"
#include "ilbm/read/read_state.h"

namespace {

// How a HAM code splits into control and operand, and how many low bits of the
// modified byte the previous pixel keeps.
struct HamRule {
    int controlShift;
    uint32_t operandMask;
    int keptBits;
};

constexpr HamRule HAM6_RULE{4, 0x0F, 4};
constexpr HamRule HAM8_RULE{6, 0x3F, 2};
constexpr int32_t HAM6_PLANES = 6;
constexpr int32_t MAX_CODE_BITS = 8;
constexpr size_t CODE_CHUNK = 8;  // codes unpacked at a time

// Pixels are blue, green, red, held as byte 0 (blue) to 2 of a word: the byte
// that controls 1 (blue), 2 (red) and 3 (green) modify.
constexpr int MODIFIED_BYTE[4] = {0, 0, 2, 1};
constexpr uint32_t COLOR_BITS = 0xFFFFFF;

// Every code's pixel as (previous & keep) | set: a base colour keeps nothing
// (an index beyond the base colours is black); a modification keeps the other
// two bytes and the low bits of its own.
struct HamTable {
    uint32_t keep[1 << MAX_CODE_BITS];
    uint32_t set[1 << MAX_CODE_BITS];
};

// The display's guns take 4 (HAM6) or 6 (HAM8) bits: full scale is 255.
uint32_t DisplayedOperand(const HamRule& rule, uint32_t operand) {
    return rule.keptBits == HAM6_RULE.keptBits ? operand * 17 : (operand << 2) | (operand >> 4);
}

void FillTable(const IlbmReadState& state, const HamRule& rule, int32_t planes, HamTable& table) {
    // Codes are bytes: deeper pages than 8 planes keep their low 8 bits.
    const uint32_t codes = 1u << std::min(planes, MAX_CODE_BITS);
    for (uint32_t code = 0; code < codes; ++code) {
        const uint32_t control = code >> rule.controlShift;
        const uint32_t operand = code & rule.operandMask;
        if (control == 0) {
            uint32_t color = 0;
            if (operand < state.hamPaletteEntries) {
                const uint8_t* entry = state.hamPalette + operand * HOST_COLOR_ENTRY_BYTES;
                color = uint32_t(entry[0]) | uint32_t(entry[1]) << 8 | uint32_t(entry[2]) << 16;
            }
            table.keep[code] = 0;
            table.set[code] = color;
        } else {
            const int shift = 8 * MODIFIED_BYTE[control];
            const uint32_t others = COLOR_BITS & ~(0xFFu << shift);
            if (state.amigaDisplay != 0) {
                table.keep[code] = others;
                table.set[code] = DisplayedOperand(rule, operand) << shift;
                continue;
            }
            const uint32_t keptMask = (1u << rule.keptBits) - 1;
            table.keep[code] = others | keptMask << shift;
            table.set[code] = (operand << rule.keptBits) << shift;
        }
    }
}

// Codes first to first + count - 1 of the row, one per byte.
void ReadCodes(const uint8_t* row, int32_t planes, int32_t first, size_t count, uint8_t* codes) {
    if (planes == 8) return std::memcpy(codes, row + first, count), void();
    if (planes == HAM6_PLANES && count == CODE_CHUNK) {
        const uint64_t stream = packed_words::LoadStream<HAM6_PLANES>(row + first / 8 * HAM6_PLANES, false);
        return packed_words::StoreLittle(packed_words::Unpack<HAM6_PLANES>(stream), codes);
    }
    for (size_t i = 0; i < count; ++i) codes[i] = ExtractPixelBits(row, first + int32_t(i), planes);
}

}  // namespace

// Table-driven: each pixel is two operations on the previous one.
int32_t ExpandHamRow(const FormatInfo* info, const uint8_t* indexRow, uint8_t* const* hamPixels) {
    const auto& state = *static_cast<const IlbmReadState*>(info->handlerState);
    const int32_t planes = BmhdPlanes(state);
    // The display takes a HAM page of fewer than 6 planes by the HAM6 rule.
    const bool ham6 = state.amigaDisplay != 0 ? planes <= HAM6_PLANES : planes == HAM6_PLANES;
    const HamRule& rule = ham6 ? HAM6_RULE : HAM8_RULE;
    HamTable table;
    FillTable(state, rule, planes, table);
    // Every row starts from black, or as the display starts it, from colour 0.
    uint32_t color = state.amigaDisplay != 0 ? table.set[0] : 0;
    for (int32_t x = 0; x < info->width; x += int32_t(CODE_CHUNK)) {
        const size_t count = std::min(CODE_CHUNK, size_t(info->width - x));
        uint8_t codes[CODE_CHUNK];
        ReadCodes(indexRow, planes, x, count, codes);
        for (size_t i = 0; i < count; ++i) {
            color = (color & table.keep[codes[i]]) | table.set[codes[i]];
            uint8_t* pixel = hamPixels[size_t(x) + i];
            pixel[0] = uint8_t(color);
            pixel[1] = uint8_t(color >> 8);
            pixel[2] = uint8_t(color >> 16);
        }
    }
    return RESULT_OK;
}
