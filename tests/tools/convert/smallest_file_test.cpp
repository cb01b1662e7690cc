// The smallest files: a picture of at most 256 colours takes the fewest planes that hold
// them, its colour map in an order that ByteRun1 packs well; never a larger file than
// the plain depth of its kind gives.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sys/stat.h>

#include "tests/support/samples.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/run_program.h"
#include "tests/tools/test_pictures.h"
#include "tests/tools/tool_steps.h"

namespace test {
namespace {

uint64_t FileBytes(const std::string& path) {
    struct stat facts {};
    return stat(path.c_str(), &facts) == 0 ? static_cast<uint64_t>(facts.st_size) : 0;
}

// width × height pixels drawn from colours distinct RGB colours, in a scattered order.
SamplePicture OfColours(uint32_t width, uint32_t height, uint32_t colours, int channels = 3) {
    SamplePicture picture{width, height, channels, 8, {}};
    for (uint32_t i = 0; i < width * height; ++i) {
        const uint32_t c = (i * 7 + i / width) % colours;
        if (channels == 1) {
            picture.samples.push_back(static_cast<uint16_t>(c * 255 / std::max(colours - 1, 1u)));
        } else {
            picture.samples.insert(picture.samples.end(),
                                   {uint16_t(c & 0xFF), uint16_t((c * 3) >> 2 & 0xFF), uint16_t(c >> 8)});
        }
    }
    return picture;
}

// A photo-like picture of 256 colours: a smooth index with noise in its low bits, each
// index a colour of its own, as bench/compare-peers makes them.
SamplePicture Gradient256(uint32_t size) {
    std::mt19937 random(51);
    SamplePicture picture{size, size, 3, 8, {}};
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const double smooth = 128 + 100 * std::sin(x / 60.0) * std::cos(y / 45.0);
            const auto index = static_cast<uint8_t>(static_cast<int>(smooth) ^ (random() & 3));
            picture.samples.insert(picture.samples.end(),
                                   {uint16_t(index * 5 & 0xFF), uint16_t((index * 5 + 40) & 0xFF),
                                    uint16_t((index * 5 + 80) & 0xFF)});
        }
    }
    return picture;
}

struct SmallestCase {
    const char* name;
    SamplePicture picture;
    std::vector<std::string> options;
    long planes;
};

TEST(IlbmSmallestFiles, FewColoursTakeTheFewestPlanesAndKeepTheirPixels) {
    TempDir dir;
    std::mt19937 random(52);
    const SmallestCase cases[] = {
        {"1-bit grey", RandomSamples(100, 80, 1, 1, random), {}, 1},
        {"16-bit grey of 3 levels", OfColours(64, 20, 3, 1), {}, 2},
        {"grey of 200 levels", OfColours(300, 40, 200, 1), {}, 8},
        {"RGB of 4 colours", OfColours(100, 80, 4), {}, 2},
        {"RGB of 5 colours", OfColours(100, 80, 5), {}, 3},
        {"RGB of 256 colours", OfColours(300, 300, 256), {}, 8},
        {"RGB of 257 colours", OfColours(300, 300, 257), {}, 24},
        {"RGB of 4 colours at --depth 24", OfColours(100, 80, 4), {"--depth", "24"}, 24},
        {"RGB of 4 colours at --depth 6", OfColours(100, 80, 4), {"--depth", "6"}, 6},
    };
    for (const SmallestCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string png = dir.File("in.png");
        WriteSamplePng(png, c.picture);
        ASSERT_TRUE(Convert(png, dir.File("page.iff"), c.options));
        EXPECT_EQ(InfoField(dir.File("page.iff"), "bitsPerPixel"), c.planes);
        ASSERT_TRUE(Convert(dir.File("page.iff"), dir.File("back.png")));
        EXPECT_TRUE(SamePixels(ToRgb(c.picture), ReadPng(dir.File("back.png"))));
        if (c.options.empty() && c.planes < 24) {
            const bool grey = c.picture.channels == 1;
            ASSERT_TRUE(Convert(png, dir.File("plain.iff"), {"--depth", grey ? "8" : "24"}));
            EXPECT_LT(FileBytes(dir.File("page.iff")), FileBytes(dir.File("plain.iff")));
        }
    }
}

// Every sample that converts, to PNG and back, is no larger than the plain depth of its
// PNG's kind (24 planes for colour, 8 for grey), which is what the tool wrote before.
TEST(IlbmSmallestFiles, NoSampleRoundTripGrowsBeyondThePlainDepth) {
    SKIP_WITHOUT_SAMPLES();
    TempDir dir;
    for (const std::string& name : FolderEntries(SamplePath(""))) {
        if (name == "MANIFEST.md") continue;
        SCOPED_TRACE(name);
        if (RunIlbm({"convert", SamplePath(name), dir.File("page.png")}).exitCode != 0) continue;
        PngFacts facts;
        ReadPng(dir.File("page.png"), &facts);
        ASSERT_TRUE(Convert(dir.File("page.png"), dir.File("ours.iff")));
        if (facts.colorType == 3) continue;  // indexed: the palette is kept as it is
        const char* plain = facts.colorType == 0 ? "8" : "24";
        ASSERT_TRUE(Convert(dir.File("page.png"), dir.File("plain.iff"), {"--depth", plain}));
        EXPECT_LE(FileBytes(dir.File("ours.iff")), FileBytes(dir.File("plain.iff")));
    }
}

TEST(IlbmSmallestFiles, A256ColourGradientPacksNoLargerThanPpmtoilbms) {
    SKIP_WITHOUT_NETPBM();
    TempDir dir;
    const SamplePicture picture = Gradient256(512);
    WritePnm(dir.File("gradient.ppm"), "P6", picture);
    ASSERT_TRUE(Convert(dir.File("gradient.ppm"), dir.File("ours.iff")));
    EXPECT_EQ(InfoField(dir.File("ours.iff"), "bitsPerPixel"), 8);
    RunOptions options;
    options.stdoutFile = dir.File("peer.iff");
    ASSERT_EQ(RunProgram(FindProgram("ppmtoilbm"),
                         {"-maxplanes", "8", "-fixplanes", "8", "-compress", dir.File("gradient.ppm")},
                         options)
                  .exitCode,
              0);
    EXPECT_LE(FileBytes(dir.File("ours.iff")), FileBytes(dir.File("peer.iff")));
    ASSERT_TRUE(PeerToPpm(dir.File("ours.iff"), dir.File("back.ppm")));
    EXPECT_TRUE(SamePixels(ToRgb(picture), ReadPnm(dir.File("back.ppm"))));
}

}  // namespace
}  // namespace test
