
#include "frame/result_codes.h"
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

// Pixels are blue, green, red: the byte that controls 1 (blue), 2 (red) and 3 (green) modify.
constexpr int MODIFIED_BYTE[4] = {0, 0, 2, 1};
constexpr uint8_t BLACK[3] = {0, 0, 0};

// A palette entry is blue, green, red, 0; an index beyond the base colours is black.
void WriteBaseColor(const IlbmReadState& state, uint32_t index, uint8_t* pixel) {
    const uint8_t* color = BLACK;
    if (index < state.hamPaletteEntries) color = state.hamPalette + index * HOST_COLOR_ENTRY_BYTES;
    for (int byte = 0; byte < 3; ++byte) pixel[byte] = color[byte];
}

void WriteModifiedColor(const uint8_t* previous, const HamRule& rule, uint32_t control,
                        uint32_t operand, uint8_t* pixel) {
    for (int byte = 0; byte < 3; ++byte) pixel[byte] = previous[byte];
    uint8_t& modified = pixel[MODIFIED_BYTE[control]];
    const uint32_t keptMask = (1u << rule.keptBits) - 1;
    modified = uint8_t((operand << rule.keptBits) | (modified & keptMask));
}

}  // namespace

int32_t ExpandHamRow(const FormatInfo* info, const uint8_t* indexRow, uint8_t* const* hamPixels) {
    const auto& state = *static_cast<const IlbmReadState*>(info->handlerState);
    const int32_t planes = BmhdPlanes(state);
    const HamRule& rule = planes == HAM6_PLANES ? HAM6_RULE : HAM8_RULE;
    for (int32_t x = 0; x < info->width; ++x) {
        const uint32_t code = ExtractPixelBits(indexRow, x, planes);
        const uint32_t control = code >> rule.controlShift;
        const uint32_t operand = code & rule.operandMask;
        if (control == 0) {
            WriteBaseColor(state, operand, hamPixels[x]);
        } else {
            // Every row starts from black, not from a palette entry.
            const uint8_t* previous = x == 0 ? BLACK : hamPixels[x - 1];
            WriteModifiedColor(previous, rule, control, operand, hamPixels[x]);
        }
    }
    return RESULT_OK;
}
