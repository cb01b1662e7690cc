// Agreement with ffmpeg, run as an independent peer, on the samples whose Amiga
// display it reproduces: HAM (scaled values, lines from colour 0, HAM5), EHB
// halves, the mask plane as alpha, FORM PBM, FORM ACBM and ILBM compression 2;
// and on generated FORM DEEP pages, stored and TVDC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ilbm_builder.h"
#include "tests/support/samples.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/run_program.h"
#include "tests/tools/test_pictures.h"

namespace {

using test::FindProgram;
using test::ProgramRun;
using test::RunIlbm;
using test::RunProgram;
using test::SamplePath;
using test::TempDir;

#define SKIP_WITHOUT_FFMPEG() \
    if (FindProgram("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed"

struct FfmpegCase {
    const char* file;
    const char* pixelFormat;  // what ffmpeg is asked for: rgb24, or rgba with the alpha
};

const FfmpegCase FFMPEG_CASES[] = {
    {"ham6-256x256-byterun1.iff", "rgb24"},
    {"ham6-320x400-lace-cmap32.iff", "rgb24"},
    {"ham8-131x131-byterun1.iff", "rgb24"},
    {"ham8-320x256-cmap226.iff", "rgb24"},
    {"ham5-131x131-byterun1.iff", "rgb24"},
    {"ehb-320x256-cmap64-not-halved.iff", "rgb24"},
    {"ehb-320x400-lace-byterun1.iff", "rgb24"},
    {"planes8-320x200-mask1-stencil.iff", "rgba"},
    {"pbm-380x133-byterun1.iff", "rgb24"},
    {"planes4-320x200-atari-compression2.iff", "rgb24"},
    {"acbm-320x200-3planes.acbm", "rgb24"},
};

// The file converted to PNG by ffmpeg (expected) and by ilbm (actual).
void ConvertByBoth(const TempDir& dir, const std::string& path, const char* pixelFormat,
                   test::RgbPicture* expected, test::RgbPicture* actual) {
    const ProgramRun peer =
        RunProgram(FindProgram("ffmpeg"), {"-loglevel", "error", "-i", path, "-pix_fmt",
                                           pixelFormat, dir.File("peer.png")});
    ASSERT_EQ(peer.exitCode, 0) << peer.err;
    const ProgramRun ours = RunIlbm({"convert", path, dir.File("ours.png")});
    ASSERT_EQ(ours.exitCode, 0) << ours.err;
    *expected = test::ReadPng(dir.File("peer.png"));
    *actual = test::ReadPng(dir.File("ours.png"));
}

TEST(FfmpegAgreement, TheDisplaysReadingsGiveFfmpegsPixels) {
    SKIP_WITHOUT_SAMPLES();
    SKIP_WITHOUT_FFMPEG();
    for (const FfmpegCase& sample : FFMPEG_CASES) {
        SCOPED_TRACE(sample.file);
        TempDir dir;
        test::RgbPicture expected, actual;
        ConvertByBoth(dir, SamplePath(sample.file), sample.pixelFormat, &expected, &actual);
        if (testing::Test::HasFatalFailure()) return;
        EXPECT_TRUE(test::SamePixels(expected, actual));
        EXPECT_EQ(actual.alpha, expected.alpha);
    }
}

// FORM DEEP, stored, of RGB and of RGBA elements: ffmpeg's pixels and alpha
// (ffmpeg takes neither other orders nor run-length rows of three elements).
// Of an alpha ffmpeg keeps 4 bits.
TEST(FfmpegAgreement, DeepPagesGiveFfmpegsPixels) {
    SKIP_WITHOUT_FFMPEG();
    const test::Bytes rgb{0, 0, 0, 3, 0, 1, 0, 8, 0, 2, 0, 8, 0, 3, 0, 8};
    const test::Bytes rgba{0, 0, 0, 4, 0, 1, 0, 8, 0, 2, 0, 8, 0, 3, 0, 8, 0, 4, 0, 8};
    for (const auto& [elements, pixelFormat] : {std::pair{rgb, "rgb24"}, std::pair{rgba, "rgba"}}) {
        SCOPED_TRACE(pixelFormat);
        test::Bytes pixels(size_t(5 * 3) * (elements[3]));
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 + 11);
        TempDir dir;
        const std::string path = dir.Write(
            "page.deep",
            test::Container("FORM", "DEEP",
                            {test::Chunk("DGBL", {0, 5, 0, 3, 0, 0, 1, 1}),
                             test::Chunk("DPEL", elements), test::Chunk("DBOD", pixels)}));
        test::RgbPicture expected, actual;
        ConvertByBoth(dir, path, pixelFormat, &expected, &actual);
        if (testing::Test::HasFatalFailure()) return;
        EXPECT_TRUE(test::SamePixels(expected, actual));
        // ffmpeg keeps only the alpha's top 4 bits (scaled by 17); the element has 8.
        std::vector<uint8_t> topBits = actual.alpha;
        for (uint8_t& alpha : topBits) alpha = uint8_t((alpha >> 4) * 17);
        EXPECT_EQ(topBits, expected.alpha);
    }
}

// TVDC rows of pseudo-random nibbles under the coding's rules: a delta of 0 is
// followed by a count of repeats that stays in the row, and each element of a
// row ends on a whole byte.
test::Bytes TvdcRows(const std::vector<int16_t>& deltas, int32_t width, int32_t height,
                     uint32_t seed) {
    uint32_t state = seed;
    const auto below = [&state](int32_t limit) {
        state = state * 1103515245u + 12345u;
        return uint8_t((state >> 16) % uint32_t(limit));
    };
    test::Bytes bytes;
    for (int32_t element = 0; element < height * 4; ++element) {
        std::vector<uint8_t> nibbles;
        for (int32_t x = 0; x < width; ++x) {
            nibbles.push_back(below(16));
            if (deltas[nibbles.back()] != 0) continue;
            nibbles.push_back(below(std::min(15, width - x - 1) + 1));
            x += nibbles.back();
        }
        if (nibbles.size() % 2 != 0) nibbles.push_back(below(16));
        for (size_t i = 0; i < nibbles.size(); i += 2) {
            bytes.push_back(uint8_t(nibbles[i] << 4 | nibbles[i + 1]));
        }
    }
    return bytes;
}

test::Bytes TvdcChunk(const std::vector<int16_t>& deltas) {
    test::Bytes words;
    for (int16_t delta : deltas) {
        words.push_back(uint8_t(uint16_t(delta) >> 8));
        words.push_back(uint8_t(delta));
    }
    return test::Chunk("TVDC", words);
}

// FORM DEEP of TVDC compression, RGBA and BGRA elements (ffmpeg takes no other
// TVDC pages): ffmpeg's pixels and its whole alpha. Deltas of 0 make runs;
// negative ones, 256 and 300 wrap modulo 256.
TEST(FfmpegAgreement, TvdcPagesGiveFfmpegsPixels) {
    SKIP_WITHOUT_FFMPEG();
    const test::Bytes rgba{0, 0, 0, 4, 0, 1, 0, 8, 0, 2, 0, 8, 0, 3, 0, 8, 0, 4, 0, 8};
    const test::Bytes bgra{0, 0, 0, 4, 0, 3, 0, 8, 0, 2, 0, 8, 0, 1, 0, 8, 0, 4, 0, 8};
    const std::vector<int16_t> deltas{0, 1, -1, 3, -5, 9, -17, 33, 0, 256, 300, -300, 64, -64, 127, -128};
    struct TvdcPage {
        uint16_t width, height;
        const test::Bytes& elements;
    };
    for (const TvdcPage& page : {TvdcPage{13, 5, rgba}, TvdcPage{32, 3, bgra}, TvdcPage{1, 4, rgba}}) {
        SCOPED_TRACE(page.width);
        const test::Bytes globals{0, uint8_t(page.width), 0, uint8_t(page.height), 0, 5, 1, 1};
        TempDir dir;
        const std::string path = dir.Write(
            "page.deep",
            test::Container("FORM", "DEEP",
                            {test::Chunk("DGBL", globals), test::Chunk("DPEL", page.elements),
                             TvdcChunk(deltas),
                             test::Chunk("DBOD", TvdcRows(deltas, page.width, page.height,
                                                          page.width))}));
        test::RgbPicture expected, actual;
        ConvertByBoth(dir, path, "rgba", &expected, &actual);
        if (testing::Test::HasFatalFailure()) return;
        EXPECT_TRUE(test::SamePixels(expected, actual));
        EXPECT_EQ(actual.alpha, expected.alpha);
    }
}

// A transparent colour (masking 2) is kept in the PNG as tRNS: that colour's
// pixels are clear, all others opaque.
TEST(FfmpegAgreement, TheTransparentColourBecomesTrns) {
    SKIP_WITHOUT_SAMPLES();
    TempDir dir;
    const std::string path = SamplePath("planes2-85x27-brush-mask2-grab.bsh");
    ASSERT_EQ(RunIlbm({"convert", path, dir.File("ours.png")}).exitCode, 0);
    test::PngFacts facts;
    const test::RgbPicture picture = test::ReadPng(dir.File("ours.png"), &facts);
    EXPECT_TRUE(facts.transparency);
    ASSERT_EQ(picture.alpha.size(), size_t{picture.width} * picture.height);
    size_t clear = 0;
    for (uint8_t alpha : picture.alpha) clear += alpha == 0 ? 1 : 0;
    EXPECT_GT(clear, 0u);
    EXPECT_LT(clear, picture.alpha.size());
    // Read exactly, the page keeps no transparency.
    ASSERT_EQ(RunIlbm({"convert", path, dir.File("exact.png"), "--exact"}).exitCode, 0);
    test::PngFacts exactFacts;
    test::ReadPng(dir.File("exact.png"), &exactFacts);
    EXPECT_FALSE(exactFacts.transparency);
}

}  // namespace
