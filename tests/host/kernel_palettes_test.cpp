// Palettes from the kernel: the default grey ramps, palettes made from entries, and
// copying entries out of a range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/kernel.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct PaletteDeleter {
    void operator()(HostPaletteRecord* palette) const { KernelFreePalette(palette); }
};
using Palette = std::unique_ptr<HostPaletteRecord, PaletteDeleter>;

Bytes Entries(HostPalette palette) {
    Bytes entries(size_t(KernelPaletteSize(palette)) * 4);
    EXPECT_EQ(KernelGetPaletteEntries(palette, 0, KernelPaletteSize(palette), entries.data()),
              int32_t(KernelPaletteSize(palette)));
    return entries;
}

Bytes GreyEntry(uint8_t grey) { return Bytes{grey, grey, grey, 0}; }

struct RampCase {
    int32_t bits;
    std::vector<uint8_t> greys;  // the grey of every entry
};
// Printed by its fields: the record's padding holds no value.
void PrintTo(const RampCase& c, std::ostream* out) { *out << c.bits << " bits"; }

class DefaultPaletteTest : public ::testing::TestWithParam<RampCase> {};

TEST_P(DefaultPaletteTest, IsAGreyRampFromBlackToWhite) {
    const RampCase& c = GetParam();
    Palette palette(KernelDefaultPalette(c.bits));
    ASSERT_NE(palette, nullptr);
    Bytes expected;
    for (uint8_t grey : c.greys) {
        const Bytes entry = GreyEntry(grey);
        expected.insert(expected.end(), entry.begin(), entry.end());
    }
    EXPECT_EQ(Entries(palette.get()), expected);
}

std::vector<uint8_t> EightBitRamp() {
    std::vector<uint8_t> greys;
    for (int i = 0; i < 256; ++i) greys.push_back(uint8_t(i));
    return greys;
}

INSTANTIATE_TEST_SUITE_P(
    Depths, DefaultPaletteTest,
    ::testing::Values(RampCase{0, {0}}, RampCase{1, {0, 255}}, RampCase{2, {0, 85, 170, 255}},
                      RampCase{4, {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221,
                                   238, 255}},
                      RampCase{8, EightBitRamp()}));

TEST(DefaultPalette, RampOfThreeBitsRoundsDown) {
    Palette palette(KernelDefaultPalette(3));
    Bytes expected;
    for (uint8_t grey : {0, 36, 72, 109, 145, 182, 218, 255}) {
        const Bytes entry = GreyEntry(grey);
        expected.insert(expected.end(), entry.begin(), entry.end());
    }
    EXPECT_EQ(Entries(palette.get()), expected);
}

TEST(DefaultPalette, OtherDepthsHaveNone) {
    for (int32_t bits : {-1, 9, 16, 24, 32}) EXPECT_EQ(KernelDefaultPalette(bits), nullptr) << bits;
}

const Bytes THREE_ENTRIES = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};

struct RangeCase {
    uint32_t first;
    uint32_t count;
    int32_t copied;  // entries of THREE_ENTRIES from first
};
// Printed by its fields: the record's padding holds no value.
void PrintTo(const RangeCase& c, std::ostream* out) { *out << "entries " << c.first << " + " << c.count; }

class PaletteRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(PaletteRangeTest, CopiesOnlyTheEntriesThatExist) {
    const RangeCase& c = GetParam();
    Palette palette(KernelCreatePalette(THREE_ENTRIES.data(), 3));
    ASSERT_NE(palette, nullptr);
    Bytes out(16, 0xee);  // room for four entries; the rest must stay as it was
    const uint32_t room = c.count < 4 ? c.count : 4;
    ASSERT_EQ(KernelGetPaletteEntries(palette.get(), c.first, room, out.data()), c.copied);
    Bytes expected(16, 0xee);
    const auto from = THREE_ENTRIES.begin() + (c.copied > 0 ? ptrdiff_t(c.first) * 4 : 0);
    std::copy(from, from + c.copied * 4, expected.begin());
    EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(Ranges, PaletteRangeTest,
                         ::testing::Values(RangeCase{0, 3, 3}, RangeCase{1, 1, 1},
                                           RangeCase{1, 4, 2}, RangeCase{2, 4, 1},
                                           RangeCase{3, 1, 0}, RangeCase{7, 2, 0},
                                           RangeCase{0xffffffffu, 2, 0}, RangeCase{0, 0, 0}));

TEST(CreatePalette, KeepsItsOwnCopyOfTheEntries) {
    Bytes entries = THREE_ENTRIES;
    Palette palette(KernelCreatePalette(entries.data(), 3));
    entries.assign(entries.size(), 0);
    EXPECT_EQ(KernelPaletteSize(palette.get()), 3u);
    EXPECT_EQ(Entries(palette.get()), THREE_ENTRIES);
}

TEST(CreatePalette, HugeRangeCountCopiesToTheEnd) {
    Palette palette(KernelCreatePalette(THREE_ENTRIES.data(), 3));
    Bytes out(8, 0xee);
    EXPECT_EQ(KernelGetPaletteEntries(palette.get(), 1, 0xffffffffu, out.data()), 2);
    EXPECT_EQ(out, Bytes(THREE_ENTRIES.begin() + 4, THREE_ENTRIES.end()));
}

TEST(CreatePalette, EmptyAndMissingPalettes) {
    Palette empty(KernelCreatePalette(nullptr, 0));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(KernelPaletteSize(empty.get()), 0u);
    uint8_t entry[4] = {};
    EXPECT_EQ(KernelGetPaletteEntries(empty.get(), 0, 1, entry), 0);
    EXPECT_EQ(KernelCreatePalette(nullptr, 2), nullptr);
    EXPECT_EQ(KernelPaletteSize(nullptr), 0u);
    EXPECT_EQ(KernelGetPaletteEntries(nullptr, 0, 1, entry), 0);
    KernelFreePalette(nullptr);
}

}  // namespace
