#include "ilbm/read/read_messages.h"
#include "ilbm/read/read_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "frame/protocol/result_codes.h"
#include "tests/support/page_fixture.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using test::Bytes;

constexpr int32_t CMAP_OFFSET = 8;

// Distinct colours whose halves differ from every colour.
std::vector<uint32_t> SampleColors(int count) {
    std::vector<uint32_t> colors;
    for (int i = 0; i < count; ++i) {
        colors.push_back(uint32_t((i * 7 + 0x81) & 0xFF) << 16 |
                         uint32_t((i * 13 + 2) & 0xFF) << 8 | uint32_t((i * 29 + 0xF3) & 0xFF));
    }
    return colors;
}

Bytes Entry(uint32_t rgb) { return {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 0}; }
Bytes Half(uint32_t rgb) { return Entry((rgb >> 1) & 0x7F7F7F); }
Bytes Grey(uint32_t i, uint32_t count) {
    const auto level = uint8_t(count > 1 ? i * 255 / (count - 1) : 0);
    return {level, level, level, 0};
}

// A colour map loaded from a file that holds the CMAP data at CMAP_OFFSET.
struct LoadedColorMap {
    int32_t answer = 0;
    HostPalette palette = nullptr;
    Bytes paletteEntries;
    Bytes hamPalette;

    ~LoadedColorMap() { KernelFreePalette(palette); }
};

struct ColorMapCase {
    const char* name;
    int32_t planes;
    bool ham;
    bool halfbrite;
    std::optional<std::vector<uint32_t>> cmap;
};

void Load(const ColorMapCase& c, LoadedColorMap& out) {
    test::PageFixture page({.width = 16, .planes = c.planes, .ham = c.ham});
    page.state.halfbrite = c.halfbrite ? 1 : 0;
    Bytes file(CMAP_OFFSET, 0x77);
    if (c.cmap) {
        const Bytes chunk = test::CmapChunk(*c.cmap);  // header, data and pad byte
        file.insert(file.end(), chunk.begin() + 8, chunk.end());
        page.state.cmapOffset = CMAP_OFFSET;
        page.state.cmapSize = uint32_t(chunk.size() - 8);
        page.info.colorKind = c.planes == 24 ? COLOR_KIND_TRUE_COLOR : COLOR_KIND_PLANES;
    } else {
        page.info.colorKind = c.planes <= 8 ? COLOR_KIND_DEFAULT_PALETTE : COLOR_KIND_PLANES;
    }
    test::TempDir dir;
    test::KernelFile opened(dir.Write("cmap.bin", file));
    out.answer = ReadColorMap(opened.handle(), &page.info, &out.palette);
    out.paletteEntries = test::PaletteEntries(out.palette);
    if (page.state.hamPalette != nullptr) {
        out.hamPalette.assign(page.state.hamPalette,
                              page.state.hamPalette + 4 * size_t(page.state.hamPaletteEntries));
        delete[] page.state.hamPalette;
    }
}

Bytes StoredEntries(const std::vector<uint32_t>& colors) {
    Bytes entries;
    for (uint32_t rgb : colors) {
        const Bytes entry = Entry(rgb);
        entries.insert(entries.end(), entry.begin(), entry.end());
    }
    return entries;
}

Bytes Ramp(uint32_t count) {
    Bytes entries;
    for (uint32_t i = 0; i < count; ++i) {
        const Bytes entry = Grey(i, count);
        entries.insert(entries.end(), entry.begin(), entry.end());
    }
    return entries;
}

// Colours 0 to 31 from the CMAP (black beyond it), then their halves.
Bytes Halfbrite(const std::vector<uint32_t>& colors) {
    std::vector<uint32_t> base(32, 0);
    for (size_t i = 0; i < colors.size() && i < 32; ++i) base[i] = colors[i];
    Bytes entries = StoredEntries(base);
    for (uint32_t rgb : base) {
        const Bytes half = Half(rgb);
        entries.insert(entries.end(), half.begin(), half.end());
    }
    return entries;
}

TEST(ReadColorMap, PaletteAndBaseColoursByPage) {
    const auto c5 = SampleColors(5), c8 = SampleColors(8), c16 = SampleColors(16),
               c20 = SampleColors(20), c32 = SampleColors(32), c40 = SampleColors(40),
               c64 = SampleColors(64), c300 = SampleColors(300);
    struct Expected {
        Bytes palette;
        Bytes hamPalette;
    };
    const std::pair<ColorMapCase, Expected> cases[] = {
        {{"4 planes, 16 colours", 4, false, false, c16}, {StoredEntries(c16), {}}},
        {{"4 planes, no CMAP", 4, false, false, std::nullopt}, {Ramp(16), {}}},
        {{"HAM6, 16 colours", 6, true, false, c16}, {StoredEntries(c16), StoredEntries(c16)}},
        {{"HAM6, 8 colours", 6, true, false, c8}, {StoredEntries(c8), StoredEntries(c8)}},
        {{"HAM6, no CMAP", 6, true, false, std::nullopt}, {Ramp(64), Ramp(64)}},
        {{"HAM8, 64 colours", 8, true, false, c64}, {StoredEntries(c64), StoredEntries(c64)}},
        {{"2 planes, 5 colours and a pad byte", 2, false, false, c5}, {StoredEntries(c5), {}}},
        {{"CMAP of size 0", 3, false, false, std::vector<uint32_t>{}}, {{}, {}}},
        {{"8 planes, 300 colours", 8, false, false, c300}, {StoredEntries(c300), {}}},
        {{"0 planes, no CMAP: the 1-bit ramp", 0, false, false, std::nullopt}, {Ramp(2), {}}},
        {{"halfbrite, 32 colours", 6, false, true, c32}, {Halfbrite(c32), {}}},
        {{"halfbrite, 20 colours", 6, false, true, c20}, {Halfbrite(c20), {}}},
        {{"halfbrite, 40 colours", 6, false, true, c40}, {Halfbrite(c40), {}}},
        {{"halfbrite, 64 colours as stored", 6, false, true, c64}, {StoredEntries(c64), {}}},
        {{"24 planes: no palette", 24, false, false, std::nullopt}, {{}, {}}},
    };
    for (const auto& [c, expected] : cases) {
        SCOPED_TRACE(c.name);
        LoadedColorMap loaded;
        Load(c, loaded);
        EXPECT_EQ(loaded.answer, RESULT_OK);
        EXPECT_EQ(loaded.paletteEntries, expected.palette);
        EXPECT_EQ(loaded.hamPalette, expected.hamPalette);
        if (c.planes == 24) {
            EXPECT_EQ(loaded.palette, nullptr);
        }
    }
}

TEST(ReadColorMap, EntriesAreBlueGreenRed) {
    LoadedColorMap loaded;
    Load({"", 1, false, false, std::vector<uint32_t>{0x123456}}, loaded);
    EXPECT_EQ(loaded.paletteEntries, (Bytes{0x56, 0x34, 0x12, 0x00}));
}

TEST(ReadColorMap, ShortColorMapAnswersReadFailedAndKeepsNothing) {
    test::PageFixture page(
        {.width = 16, .planes = 6, .ham = true, .cmapOffset = CMAP_OFFSET, .cmapSize = 48});
    test::TempDir dir;
    test::KernelFile opened(dir.Write("short.bin", Bytes(CMAP_OFFSET + 47, 0x10)));
    HostPalette palette = nullptr;
    EXPECT_EQ(ReadColorMap(opened.handle(), &page.info, &palette), RESULT_READ_FAILED);
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(page.state.hamPalette, nullptr);
    EXPECT_EQ(page.state.hamPaletteEntries, 0u);
}

}  // namespace
