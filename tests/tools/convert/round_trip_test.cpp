// Pictures through ILBM and back: every depth, the depth rules, every page kind a load
// delivers, and the pages of a multi-page file as they are added, moved and removed.
#include <gtest/gtest.h>

#include <png.h>

#include <random>

#include "tests/support/ilbm_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/run_program.h"
#include "tests/tools/test_pictures.h"
#include "tests/tools/tool_steps.h"

namespace test {
namespace {

// Sends generated pictures through the converter to ILBM and back to PNG or Netpbm, then compares
// the pixels with the source held in memory. Builders write source files or raw pages, and the
// tests loop over them, reusing names such as page.iff. The order convert, inspect, convert back,
// compare therefore matters, and conversions are ASSERTs so that a failed one cannot leave an
// earlier file to be compared. The widths lie on both sides of 16 and 32 because an ILBM plane's
// row is padded to whole 16-bit words.
constexpr uint32_t WIDTHS[] = {1, 6, 15, 16, 17, 31, 33, 100};

// Palette PNGs exist at 1, 2, 4 and 8 bits, so a plane count in between rounds up: 3 planes give 4
// bits, 5 give 8.
int PngDepthFor(int bits) { return bits <= 1 ? 1 : bits <= 2 ? 2 : bits <= 4 ? 4 : 8; }

TEST(IlbmRoundTrip, IndexedPngAtEveryDepthAndWidthComesBackWithItsPaletteAndPixels) {
    // PPM too: palette entries expanded four pixels at a time, and the row's tail.
    TempDir dir;
    std::mt19937 random(1);
    for (int depth = 1; depth <= 8; ++depth) {
        for (const uint32_t width : WIDTHS) {
            SCOPED_TRACE("depth " + std::to_string(depth) + ", width " + std::to_string(width));
            const IndexedPicture source = RandomIndexed(width, 3, depth, random);
            WriteIndexedPng(dir.File("in.png"), source);
            ASSERT_TRUE(Convert(dir.File("in.png"), dir.File("page.iff")));
            EXPECT_EQ(InfoField(dir.File("page.iff"), "bitsPerPixel"), depth);
            ASSERT_TRUE(Convert(dir.File("page.iff"), dir.File("back.png")));
            PngFacts facts;
            EXPECT_TRUE(SamePixels(ToRgb(source), ReadPng(dir.File("back.png"), &facts)));
            EXPECT_EQ(facts.colorType, PNG_COLOR_TYPE_PALETTE);
            // The palette comes back with as many entries as the planes can address: depth 3 gives
            // 8 entries in a 4-bit PNG, depth 5 gives 32 in an 8-bit one.
            EXPECT_EQ(facts.paletteSize, 1 << depth);
            EXPECT_EQ(facts.bitDepth, PngDepthFor(depth));
            ASSERT_TRUE(Convert(dir.File("page.iff"), dir.File("back.ppm")));
            EXPECT_TRUE(SamePixels(ToRgb(source), ReadPnm(dir.File("back.ppm"))));
        }
    }
}

TEST(IlbmRoundTrip, TrueColourAtEveryWidthComesBackExactly) {
    TempDir dir;
    std::mt19937 random(2);
    for (const uint32_t width : WIDTHS) {
        SCOPED_TRACE("width " + std::to_string(width));
        const SamplePicture source = RandomSamples(width, 4, 3, 8, random);
        WriteSamplePng(dir.File("in.png"), source);
        // Up to width 33 these pictures have at most 132 pixels, so few colours that the converter
        // could choose a colour map by itself. The option holds the page at 24 planes.
        ASSERT_TRUE(Convert(dir.File("in.png"), dir.File("page.iff"), {"--depth", "24"}));
        EXPECT_EQ(InfoField(dir.File("page.iff"), "bitsPerPixel"), 24);
        for (const char* back : {"back.png", "back.ppm", "back.pam"}) {
            ASSERT_TRUE(Convert(dir.File("page.iff"), dir.File(back)));
            const RgbPicture read =
                std::string(back) == "back.png" ? ReadPng(dir.File(back)) : ReadPnm(dir.File(back));
            EXPECT_TRUE(SamePixels(ToRgb(source), read)) << back;
        }
    }
}

// Smooth gradients broken by rows of noise, so that rows take every filter type.
void PaintGradientsAndNoise(SamplePicture& picture, std::mt19937& random) {
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            for (int c = 0; c < picture.channels; ++c) {
                const size_t at = (size_t(y) * picture.width + x) * size_t(picture.channels) + size_t(c);
                // Rows 5, 42, 79 and so on are noise in full. Elsewhere the columns form bands of
                // 64 pixels, and a band is noise in the channel equal to its number modulo 9:
                // channel 0 at x 0 to 63 and again from 576.
                const bool noise = y % 37 == 5 || (x / 64) % 9 == uint32_t(c);
                // The slope across grows with the channel, so channels differ: x 10, y 2 gives 16
                // in channel 0 and 26 in channel 1.
                picture.samples[at] = uint16_t(noise ? random() % 256 : (x * (c + 1) + y * 3) % 256);
            }
        }
    }
}

// Pictures of several megabytes, whose image data is compressed in strips on several
// threads: libpng reads them back (checking each chunk and the zlib stream) exactly.
TEST(IlbmRoundTrip, PicturesOfManyStripsComeBackExactly) {
    TempDir dir;
    std::mt19937 random(3);
    for (const int channels : {1, 3, 4}) {
        SCOPED_TRACE("channels " + std::to_string(channels));
        SamplePicture source = RandomSamples(1501, 700, channels, 8, random);
        PaintGradientsAndNoise(source, random);
        WriteSamplePng(dir.File("in.png"), source);
        ASSERT_TRUE(Convert(dir.File("in.png"), dir.File("page.iff")));
        ASSERT_TRUE(Convert(dir.File("page.iff"), dir.File("back.png")));
        EXPECT_TRUE(SamePixels(ToRgb(source), ReadPng(dir.File("back.png"))));
    }
    // Palettes of 1, 2 and 4 bits go out packed, their rows a width that ends inside a byte.
    for (const int bits : {8, 4, 2, 1}) {
        SCOPED_TRACE("palette of " + std::to_string(bits) + " bits");
        // Fewer bits get more rows, which keeps the packed data over a megabyte: 750 rows at 8 and
        // 4 bits, 1500 at 2, 3000 at 1. A row of 3001 pixels takes 1500.5 bytes at 4 bits and
        // 375.125 at 1.
        const IndexedPicture indexed = RandomIndexed(3001, uint32_t(3000 / std::min(bits, 4)), bits, random);
        WriteIndexedPng(dir.File("in.png"), indexed);
        ASSERT_TRUE(Convert(dir.File("in.png"), dir.File("page.iff")));
        ASSERT_TRUE(Convert(dir.File("page.iff"), dir.File("back.png")));
        EXPECT_TRUE(SamePixels(ToRgb(indexed), ReadPng(dir.File("back.png"))));
    }
}

// A source picture in some file form, the options of its conversion, the depth the page
// gets and the pixels it must show.
struct DepthCase {
    // Also the stem of the source's file name, so cases with the same extension need different
    // names: the files are all written before the first is converted.
    const char* name;
    std::string file;  // written by the case's maker
    std::vector<std::string> options;
    long expectedDepth;
    RgbPicture expected;
};

// Steps through the colour numbers 7 at a time: with 3 colours the pixels run 0, 1, 2, 0. This
// reaches every number if colours is not a multiple of 7 and there are enough pixels; 40 × 5
// pixels use each of 200 numbers once.
SamplePicture FewColours(uint32_t width, uint32_t height, int colours) {
    SamplePicture picture{width, height, 3, 8, {}};
    for (uint32_t i = 0; i < width * height; ++i) {
        const int c = static_cast<int>(i * 7 % static_cast<uint32_t>(colours));
        picture.samples.insert(picture.samples.end(),
                               {uint16_t(40 * c), uint16_t(255 - 30 * c), uint16_t(9 * c)});
    }
    return picture;
}

// Writes the source files into dir, so dir must outlive the use of the cases. One generator serves
// the random pictures in call order: a new case in the middle changes the later pictures, and some
// expected depths depend on how many distinct colours turn up.
std::vector<DepthCase> DepthCases(const TempDir& dir) {
    std::mt19937 random(3);
    std::vector<DepthCase> cases;
    auto png = [&](const char* name, const SamplePicture& picture, std::vector<std::string> options,
                   long depth, bool interlaced = false) {
        const std::string file = dir.File(std::string(name) + ".png");
        WriteSamplePng(file, picture, interlaced);
        cases.push_back({name, file, std::move(options), depth, ToRgb(picture)});
    };
    auto indexed = [&](const char* name, const IndexedPicture& picture,
                       std::vector<std::string> options, long depth, bool interlaced = false) {
        const std::string file = dir.File(std::string(name) + ".png");
        WriteIndexedPng(file, picture, interlaced);
        cases.push_back({name, file, std::move(options), depth, ToRgb(picture)});
    };
    auto pnm = [&](const char* name, const char* kind, const SamplePicture& picture, long depth) {
        const std::string file =
            dir.File(std::string(name) + (kind == std::string("P5")   ? ".pgm"
                                          : kind == std::string("P6") ? ".ppm"
                                                                      : ".pam"));
        WritePnm(file, kind, picture);
        cases.push_back({name, file, {}, depth, ToRgb(picture)});
    };
    // 17 × 5 pixels give at most 85 shades, and 7 planes suit 65 to 128 of them. Evenly random
    // 8-bit samples repeat, with about 72 distinct values to be expected, so another seed could
    // bring the depth down to 6.
    png("grey8", RandomSamples(17, 5, 1, 8, random), {}, 7);
    png("grey1", RandomSamples(17, 5, 1, 1, random), {}, 1);
    png("grey16", RandomSamples(17, 5, 1, 16, random), {}, 7);
    png("grey4 at depth 2", FewColours(5, 5, 1), {"--depth", "2"}, 2);
    png("grey+alpha", RandomSamples(17, 5, 2, 8, random), {}, 7);
    png("rgb", RandomSamples(17, 5, 3, 8, random), {}, 7);
    png("rgb at depth 24", RandomSamples(17, 5, 3, 8, random), {"--depth", "24"}, 24);
    png("rgb of more than 256 colours", RandomSamples(30, 20, 3, 8, random), {}, 24);
    png("rgb16", RandomSamples(17, 5, 3, 16, random), {}, 7);
    png("rgba", RandomSamples(17, 5, 4, 8, random), {}, 7);
    png("rgb interlaced", RandomSamples(33, 9, 3, 8, random), {}, 24, true);
    png("rgb of 3 colours at depth 2", FewColours(19, 6, 3), {"--depth", "2"}, 2);
    png("rgb of 200 colours at depth 8", FewColours(40, 5, 200), {"--depth", "8"}, 8);
    png("rgb of 2 colours at depth 1", FewColours(19, 6, 2), {"--depth", "1"}, 1);
    IndexedPicture fivePalette = RandomIndexed(23, 4, 3, random);
    fivePalette.palette.resize(5);
    for (uint8_t& index : fivePalette.indices) index %= 5;
    indexed("palette of 5", fivePalette, {}, 3);
    indexed("palette of 5 at depth 8", fivePalette, {"--depth", "8"}, 8);
    indexed("palette of 5 at depth 24", fivePalette, {"--depth", "24"}, 24);
    IndexedPicture twoUsed = RandomIndexed(23, 4, 8, random);
    // Every third pixel is 200 and the rest are 7. One plane holds only 0 and 1, so the conversion
    // has to renumber both colours and move their palette entries for the pixels to come back
    // right.
    for (size_t i = 0; i < twoUsed.indices.size(); ++i) twoUsed.indices[i] = i % 3 == 0 ? 200 : 7;
    indexed("palette of 256 using 2, at depth 1", twoUsed, {"--depth", "1"}, 1);
    indexed("palette interlaced", RandomIndexed(31, 11, 4, random), {}, 4, true);
    pnm("pgm", "P5", RandomSamples(13, 3, 1, 8, random), 6);
    pnm("pgm 16-bit", "P5", RandomSamples(13, 3, 1, 16, random), 6);
    // Stays at 24 planes though 39 pixels hold at most 39 colours. Stored rows take 3 × 24 × 2 =
    // 144 bytes at 24 planes; 6 planes take 36, but a map of 39 colours adds 117, which makes 153.
    pnm("ppm", "P6", RandomSamples(13, 3, 3, 8, random), 24);
    pnm("ppm maxval 15", "P6", RandomSamples(13, 3, 3, 4, random), 24);
    pnm("pam rgb_alpha", "P7", RandomSamples(13, 3, 4, 8, random), 24);
    pnm("pam grayscale 16-bit", "P7", RandomSamples(13, 3, 1, 16, random), 6);
    return cases;
}

// The way back is PPM, which has no alpha, so sources with alpha are compared by colour alone.
TEST(IlbmRoundTrip, EachSourceGetsItsDepthAndKeepsItsPixels) {
    TempDir dir;
    for (const DepthCase& c : DepthCases(dir)) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Convert(c.file, dir.File("page.iff"), c.options));
        EXPECT_EQ(InfoField(dir.File("page.iff"), "bitsPerPixel"), c.expectedDepth);
        ASSERT_TRUE(Convert(dir.File("page.iff"), dir.File("back.ppm")));
        EXPECT_TRUE(SamePixels(c.expected, ReadPnm(dir.File("back.ppm"))));
    }
}

// Pages a load can deliver, and the picture each becomes.
struct PageKindCase {
    const char* name;
    Bytes file;
    int colorType;
    int bitDepth;
    int paletteSize;
    uint32_t firstPixel;  // 0xRRGGBB of pixel 0 in the PNG
};

std::vector<PageKindCase> PageKindCases() {
    const std::vector<uint32_t> twoColours = {0x102030, 0xF0E0D0};
    const std::vector<uint32_t> fiveColours = {0x010203, 0x111111, 0x222222, 0x333333, 0x444444};
    const std::vector<uint32_t> hamBase = {0x000000, 0x123456};
    const uint32_t ham = CAMG_HAM;
    auto page = [](uint16_t width, uint8_t planes, const std::vector<uint32_t>& pixels,
                   const std::vector<uint32_t>* cmap, const uint32_t* camg = nullptr) {
        return SimplePage(Bmhd{width, 1, planes, 0, 0}, PlanarRows({pixels}, width, planes), cmap,
                          camg);
    };
    // The first pixel tests the rule of its page kind. Value 6 lies beyond the 5 colours and is
    // black; 2048 of 4095 is mid-grey, 0x80 in 8 bits. 0x563412 carries red in its low byte and so
    // reads 0x123456; the 32-plane case puts alpha 0x80 above that. In HAM6 the top two of six
    // bits are the control: 0x01 takes colour 1, then 0x2F sets red to 15 and 0x1A sets blue to
    // 10.
    return {
        {"1 plane", page(3, 1, {1, 0, 1}, &twoColours), PNG_COLOR_TYPE_PALETTE, 1, 2, 0xF0E0D0},
        {"3 planes, 5 colours", page(3, 3, {6, 1, 4}, &fiveColours), PNG_COLOR_TYPE_PALETTE, 4, 8,
         0x000000},
        {"4 planes without colour map", page(3, 4, {15, 0, 5}, nullptr), PNG_COLOR_TYPE_PALETTE, 4,
         16, 0xFFFFFF},
        {"12 planes", page(3, 12, {2048, 4095, 0}, nullptr), PNG_COLOR_TYPE_GRAY, 16, 0, 0x808080},
        {"24 planes", page(3, 24, {0x563412, 0, 0}, nullptr), PNG_COLOR_TYPE_RGB, 8, 0, 0x123456},
        {"32 planes", page(3, 32, {0x80563412, 0, 0}, nullptr), PNG_COLOR_TYPE_RGB_ALPHA, 8, 0,
         0x123456},
        {"HAM6", page(3, 6, {0x01, 0x2F, 0x1A}, &hamBase, &ham), PNG_COLOR_TYPE_RGB, 8, 0,
         0x123456},
    };
}

TEST(IlbmPageKinds, EachPageBecomesThePictureThatShowsIt) {
    TempDir dir;
    for (const PageKindCase& c : PageKindCases()) {
        SCOPED_TRACE(c.name);
        const std::string page = dir.Write("page.iff", c.file);
        ASSERT_TRUE(Convert(page, dir.File("page.png")));
        PngFacts facts;
        const RgbPicture picture = ReadPng(dir.File("page.png"), &facts);
        EXPECT_EQ(facts.colorType, c.colorType);
        EXPECT_EQ(facts.bitDepth, c.bitDepth);
        EXPECT_EQ(facts.paletteSize, c.paletteSize);
        // Three pixels of three bytes; an ASSERT, because the next check indexes into them.
        ASSERT_EQ(picture.rgb.size(), 9u);
        // Bytes 0x12, 0x34, 0x56 join to 0x123456. Pixels 1 and 2 have no expected value and are
        // checked only by the agreement of PNG and Netpbm below.
        EXPECT_EQ(uint32_t(picture.rgb[0]) << 16 | uint32_t(picture.rgb[1]) << 8 | picture.rgb[2],
                  c.firstPixel);
        // Netpbm forms show the same colours.
        for (const char* other : {"page.ppm", "page.pam"}) {
            ASSERT_TRUE(Convert(page, dir.File(other)));
            EXPECT_TRUE(SamePixels(picture, ReadPnm(dir.File(other)))) << other;
        }
    }
}

TEST(IlbmPageKinds, AlphaOfA32PlanePageReachesPngAndPam) {
    TempDir dir;
    // The top 8 of the 32 planes are alpha: 0x80563412 gives 0x80, and 0xFF000000 is opaque black.
    // PPM is left out because it cannot carry alpha.
    const Bytes file =
        SimplePage(Bmhd{2, 1, 32, 0, 0}, PlanarRows({{0x80563412, 0xFF000000}}, 2, 32));
    const std::string page = dir.Write("rgba.iff", file);
    ASSERT_TRUE(Convert(page, dir.File("rgba.png")));
    ASSERT_TRUE(Convert(page, dir.File("rgba.pam")));
    EXPECT_EQ(ReadPng(dir.File("rgba.png")).alpha, (std::vector<uint8_t>{0x80, 0xFF}));
    EXPECT_EQ(ReadPnm(dir.File("rgba.pam")).alpha, (std::vector<uint8_t>{0x80, 0xFF}));
}

// A multi-page file edited step by step; after each step the pages, in order, are the
// sources named.
struct PageStep {
    // Page numbers are the tool's and count from 1, while sources count from 0.
    std::vector<std::string> command;  // {"append", source} {"insert", n, source} ...
    std::vector<int> pages;            // sources of the pages afterwards
};

TEST(IlbmMultiPage, PagesAreAppendedInsertedReplacedAndDeletedWithTheirPixels) {
    TempDir dir;
    std::mt19937 random(4);
    std::vector<RgbPicture> sources;
    for (int i = 0; i < 5; ++i) {
        const std::string png = dir.File("source" + std::to_string(i) + ".png");
        // Even sources are indexed with 1, 3 and 5 planes and odd ones are RGB, so the file mixes
        // page kinds. Their widths, 20, 41, 22, 43 and 24, all differ, so a misplaced page differs
        // in shape too.
        if (i % 2 == 0) {
            const IndexedPicture picture = RandomIndexed(20 + i, 30 + 7 * i, 1 + i, random);
            WriteIndexedPng(png, picture);
            sources.push_back(ToRgb(picture));
        } else {
            const SamplePicture picture =
                RandomSamples(40 + i, 50, 3, 8, random);  // pages over 1024 bytes
            WriteSamplePng(png, picture);
            sources.push_back(ToRgb(picture));
        }
    }
    const std::string cat = dir.File("pages.iff");
    auto source = [&](int i) { return dir.File("source" + std::to_string(i) + ".png"); };
    // The steps build on one another, so their order matters and a list includes the effect of the
    // steps before it. With {0, 1, 2} in the file, inserting source 3 at page 2 pushes 1 and 2
    // back: {0, 3, 1, 2}.
    const PageStep steps[] = {
        {{"append", "0"}, {0}},
        {{"append", "1"}, {0, 1}},
        {{"append", "2"}, {0, 1, 2}},
        {{"insert", "2", "3"}, {0, 3, 1, 2}},
        {{"replace", "3", "4"}, {0, 3, 4, 2}},
        {{"replace", "1", "1"}, {1, 3, 4, 2}},
        {{"insert", "5", "0"}, {1, 3, 4, 2, 0}},  // one past the last page: appended
        {{"delete", "1"}, {3, 4, 2, 0}},
        {{"delete", "4"}, {3, 4, 2}},
    };
    for (const PageStep& step : steps) {
        const std::string& verb = step.command[0];
        SCOPED_TRACE(verb + " " + step.command[1]);
        // Append names a source and no page, and delete is a command of its own. Insert and
        // replace share the last branch, page number first and source second; a new verb would
        // land there too.
        if (verb == "append") {
            ASSERT_TRUE(Convert(source(std::stoi(step.command[1])), cat, {"--multi-page"}));
        } else if (verb == "delete") {
            ASSERT_EQ(RunIlbm({"delete", cat, step.command[1]}).exitCode, 0);
        } else {
            ASSERT_TRUE(
                Convert(source(std::stoi(step.command[2])), cat, {"--" + verb, step.command[1]}));
        }
        // The whole file is checked again after each step, untouched pages included, since an edit
        // could damage pages it was only meant to move.
        const ProgramRun pages = RunIlbm({"pages", cat});
        EXPECT_EQ(pages.exitCode, 0);
        EXPECT_NE(pages.out.find(std::to_string(step.pages.size()) +
                                 (step.pages.size() == 1 ? " page\n" : " pages\n")),
                  std::string::npos)
            << pages.out;
        EXPECT_EQ(InfoField(cat, "pageCount"), long(step.pages.size()));
        for (size_t page = 0; page < step.pages.size(); ++page) {
            ASSERT_TRUE(Convert(cat, dir.File("page.ppm"), {"--page", std::to_string(page + 1)}));
            EXPECT_TRUE(
                SamePixels(sources[size_t(step.pages[page])], ReadPnm(dir.File("page.ppm"))))
                << "page " << page + 1;
        }
    }
}

}  // namespace
}  // namespace test
