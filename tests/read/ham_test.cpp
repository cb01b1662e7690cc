#include <gtest/gtest.h>

#include <vector>

#include "ilbm/read/read_messages.h"
#include "ilbm/read/read_state.h"
#include "tests/support/page_fixture.h"
#include "tests/support/ilbm_builder.h"

namespace {

using test::Bytes;

constexpr uint8_t UNTOUCHED = 0xEE;

// Base colours as the colour map leaves them: blue, green, red, 0 per entry.
Bytes BaseColors(const std::vector<uint32_t>& rgb) {
    Bytes entries;
    for (uint32_t color : rgb) {
        entries.insert(entries.end(),
                       {uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16), 0});
    }
    return entries;
}

// Expands HAM codes into a host row with room for one more pixel.
Bytes Expand(int32_t planes, const Bytes& baseColors, const std::vector<uint32_t>& codes) {
    const auto width = int32_t(codes.size());
    test::PageFixture page({.width = width, .planes = planes, .ham = true});
    Bytes palette = baseColors;
    page.state.hamPalette = palette.data();
    page.state.hamPaletteEntries = uint32_t(palette.size() / 4);
    const Bytes indexRow = test::PackPixels(codes, planes, codes.size() + 4);
    Bytes hostRow(3 * codes.size() + 3, UNTOUCHED);
    std::vector<uint8_t*> pixels;
    for (size_t x = 0; x < codes.size(); ++x) pixels.push_back(hostRow.data() + 3 * x);
    EXPECT_EQ(ExpandHamRow(&page.info, indexRow.data(), pixels.data()), 1);
    return hostRow;
}

struct HamCase {
    const char* name;
    int32_t planes;
    std::vector<uint32_t> baseColors;  // 0xRRGGBB, from entry 0
    std::vector<uint32_t> codes;
    Bytes pixels;  // blue, green, red each
};

TEST(ExpandHamRow, ModifiesThePreviousPixelBlueGreenRed) {
    std::vector<uint32_t> ham8Colors(6, 0);
    ham8Colors[5] = 0x818283;
    const HamCase cases[] = {
        {"HAM6",
         6,
         {0, 0x123456},
         {0x01, 0x2F, 0x1A, 0x30},
         {0x56, 0x34, 0x12, 0x56, 0x34, 0xF2, 0xA6, 0x34, 0xF2, 0xA6, 0x04, 0xF2}},
        {"HAM6 row starts from black", 6, {0x123456}, {0x2F}, {0x00, 0x00, 0xF0}},
        {"HAM8",
         8,
         ham8Colors,
         {0x05, 0xBF, 0x41, 0xEA},
         {0x83, 0x82, 0x81, 0x83, 0x82, 0xFD, 0x07, 0x82, 0xFD, 0x07, 0xAA, 0xFD}},
        {"4 planes: base colours only",
         4,
         {0x102030, 0x405060, 0x708090, 0xA0B0C0},
         {3, 0, 2, 1},
         {0xC0, 0xB0, 0xA0, 0x30, 0x20, 0x10, 0x90, 0x80, 0x70, 0x60, 0x50, 0x40}},
        {"7 planes: bit 6 modifies blue",
         7,
         {0, 0x112233},
         {0x41, 0x01},
         {0x04, 0x00, 0x00, 0x33, 0x22, 0x11}},
        {"index beyond the base colours is black",
         6,
         {0, 0x123456},
         {0x01, 0x0F, 0x02},
         {0x56, 0x34, 0x12, 0, 0, 0, 0, 0, 0}},
        {"5 planes: index 17 of 16",
         5,
         std::vector<uint32_t>(16, 0xFFFFFF),
         {17, 15},
         {0, 0, 0, 0xFF, 0xFF, 0xFF}},
    };
    for (const HamCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes expected = c.pixels;
        expected.insert(expected.end(), 3, UNTOUCHED);
        EXPECT_EQ(Expand(c.planes, BaseColors(c.baseColors), c.codes), expected);
    }
}

}  // namespace
