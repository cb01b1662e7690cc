// Colours per line: SHAM and CTBL give 16 registers of 12-bit colour for each
// line; PCHG lists the registers that change at given lines, 12-bit (small
// changes) or 8 bits per gun (big changes). Changes apply from their line on.
#include <algorithm>
#include <memory>

#include "frame/protocol/new_array.h"
#include "frame/protocol/result_codes.h"
#include "host/kernel.h"
#include "ilbm/pictures/picture_state.h"

namespace {

constexpr uint32_t REGISTERS_PER_LINE = 16;
constexpr uint32_t LINE_TABLE_BYTES = REGISTERS_PER_LINE * 2;
constexpr uint32_t SHAM_VERSION_BYTES = 2;
constexpr uint32_t HALFBRITE_BASE = 32;

// PCHG's header: compression, flags, first line, lines, then fields this
// reading does not need, 20 bytes in all.
constexpr uint32_t PCHG_HEADER_BYTES = 20;
constexpr uint32_t PCHG_COMPRESSION = 0;
constexpr uint32_t PCHG_FLAGS = 2;
constexpr uint32_t PCHG_START_LINE = 4;
constexpr uint32_t PCHG_LINE_COUNT = 6;
constexpr uint32_t PCHG_SMALL_CHANGES = 0x01;
constexpr uint32_t PCHG_BIG_CHANGES = 0x02;
constexpr uint32_t BIG_CHANGE_BYTES = 6;  // register, alpha, red, blue, green

uint32_t Be16(const uint8_t* bytes) { return uint32_t(bytes[0]) << 8 | bytes[1]; }

uint8_t* WorkingColors(PictureReadState& state) {
    return state.ilbm.ham != 0 ? state.ilbm.hamPalette : state.colors;
}

void SetRegister(uint8_t* colors, uint32_t reg, uint8_t red, uint8_t green, uint8_t blue) {
    if (reg >= uint32_t(PALETTE_ENTRIES)) return;
    uint8_t* entry = colors + size_t(reg) * HOST_COLOR_ENTRY_BYTES;
    entry[0] = blue;
    entry[1] = green;
    entry[2] = red;
    entry[3] = 0;
}

// 12-bit 0x0RGB, each gun of 4 bits at full scale.
void SetRegister12(uint8_t* colors, uint32_t reg, uint32_t rgb) {
    SetRegister(colors, reg, uint8_t(((rgb >> 8) & 0xF) * 17), uint8_t(((rgb >> 4) & 0xF) * 17),
                uint8_t((rgb & 0xF) * 17));
}

void HalveUpperColors(PictureReadState& state, uint8_t* colors) {
    if (state.ilbm.halfbrite == 0) return;
    for (uint32_t i = 0; i < HALFBRITE_BASE; ++i) {
        const uint8_t* base = colors + size_t(i) * HOST_COLOR_ENTRY_BYTES;
        SetRegister(colors, HALFBRITE_BASE + i, uint8_t(base[2] >> 1), uint8_t(base[1] >> 1),
                    uint8_t(base[0] >> 1));
    }
}

// One table per line; a table for every second line of a picture twice as tall.
void ApplyLineTable(PictureReadState& state, int32_t y, int32_t height, uint32_t skip) {
    const uint32_t size = state.lineColors.size;
    const int64_t tables = size > skip ? (size - skip) / LINE_TABLE_BYTES : 0;
    if (tables == 0) return;
    int64_t table = y;
    if (tables < height && 2 * tables >= height) table = y / 2;
    table = std::min<int64_t>(table, tables - 1);
    const uint8_t* words = state.lineData + skip + table * LINE_TABLE_BYTES;
    uint8_t* colors = WorkingColors(state);
    for (uint32_t reg = 0; reg < REGISTERS_PER_LINE; ++reg) {
        SetRegister12(colors, reg, Be16(words + 2 * reg));
    }
}

// The changes of one line at position; answers the position after them, or
// the chunk's size when they do not fit in it.
uint32_t ApplyPchgLine(PictureReadState& state, uint32_t position) {
    const uint32_t size = state.lineColors.size;
    const uint8_t* data = state.lineData;
    uint8_t* colors = WorkingColors(state);
    const uint32_t flags = Be16(data + PCHG_FLAGS);
    if ((flags & PCHG_SMALL_CHANGES) != 0) {
        if (size - position < 2) return size;
        const uint32_t first = data[position];
        const uint32_t count = first + data[position + 1];
        position += 2;
        if ((size - position) / 2 < count) return size;
        for (uint32_t i = 0; i < count; ++i, position += 2) {
            const uint32_t word = Be16(data + position);
            SetRegister12(colors, (word >> 12) + (i < first ? 0 : 16), word & 0xFFF);
        }
        return position;
    }
    if (size - position < 2) return size;
    const uint32_t count = Be16(data + position);
    position += 2;
    if ((size - position) / BIG_CHANGE_BYTES < count) return size;
    for (uint32_t i = 0; i < count; ++i, position += BIG_CHANGE_BYTES) {
        const uint8_t* change = data + position;
        SetRegister(colors, Be16(change), change[3], change[5], change[4]);
    }
    return position;
}

void ApplyPchg(PictureReadState& state, int32_t y) {
    const uint8_t* data = state.lineData;
    const int32_t startLine = int16_t(Be16(data + PCHG_START_LINE));
    const int32_t lines = int32_t(Be16(data + PCHG_LINE_COUNT));
    while (state.pchgLine < lines && startLine + state.pchgLine <= y) {
        const int32_t line = state.pchgLine++;
        const uint8_t maskByte = data[PCHG_HEADER_BYTES + uint32_t(line) / 8];
        if (((maskByte >> (7 - line % 8)) & 1u) == 0) continue;
        state.pchgPosition = ApplyPchgLine(state, state.pchgPosition);
        if (state.pchgPosition >= state.lineColors.size) state.pchgLine = lines;
    }
}

// Whether this reading takes the PCHG as stored: uncompressed, one kind of
// change, its line mask within the chunk. Any other PCHG is ignored.
bool PchgReadable(const PictureReadState& state) {
    const uint32_t size = state.lineColors.size;
    const uint8_t* data = state.lineData;
    if (size < PCHG_HEADER_BYTES || Be16(data + PCHG_COMPRESSION) != 0) return false;
    const uint32_t kinds = Be16(data + PCHG_FLAGS) & (PCHG_SMALL_CHANGES | PCHG_BIG_CHANGES);
    if (kinds != PCHG_SMALL_CHANGES && kinds != PCHG_BIG_CHANGES) return false;
    const uint32_t maskBytes = 4 * ((Be16(data + PCHG_LINE_COUNT) + 31) / 32);
    return size - PCHG_HEADER_BYTES >= maskBytes;
}

}  // namespace

int32_t LoadLineColors(int32_t handle, PictureReadState& state) {
    const FileSpan span = state.lineColors;
    std::unique_ptr<uint8_t[]> data = NewArray<uint8_t>(int64_t(span.size) + 2);
    if (!data) return RESULT_NO_MEMORY;
    if (KernelSeek(handle, span.offset, KERNEL_SEEK_START) != span.offset ||
        KernelRead(handle, data.get(), span.size) != int64_t(span.size)) {
        return RESULT_READ_FAILED;
    }
    state.lineData = data.release();
    if (state.lineColorKind == LINE_COLORS_PCHG) {
        if (!PchgReadable(state)) {
            state.lineColorKind = LINE_COLORS_NONE;
            return RESULT_OK;
        }
        state.pchgPosition =
            PCHG_HEADER_BYTES + 4 * ((Be16(state.lineData + PCHG_LINE_COUNT) + 31) / 32);
    }
    return RESULT_OK;
}

int32_t ApplyLineColors(PictureReadState& state, int32_t y, int32_t height) {
    uint8_t* colors = WorkingColors(state);
    if (colors == nullptr || state.lineData == nullptr) return RESULT_NOT_THIS_FORMAT;
    if (state.lineColorKind == LINE_COLORS_SHAM) ApplyLineTable(state, y, height, SHAM_VERSION_BYTES);
    if (state.lineColorKind == LINE_COLORS_CTBL) ApplyLineTable(state, y, height, 0);
    if (state.lineColorKind == LINE_COLORS_PCHG) ApplyPchg(state, y);
    HalveUpperColors(state, colors);
    return RESULT_OK;
}
