// Agreement with ffmpeg, run as an independent peer, on the samples whose Amiga
// display it reproduces: HAM (scaled values, lines from colour 0, HAM5), EHB
// halves, the mask plane as alpha, FORM PBM, FORM ACBM and ILBM compression 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(FfmpegAgreement, TheDisplaysReadingsGiveFfmpegsPixels) {
    SKIP_WITHOUT_SAMPLES();
    SKIP_WITHOUT_FFMPEG();
    for (const FfmpegCase& sample : FFMPEG_CASES) {
        SCOPED_TRACE(sample.file);
        TempDir dir;
        const std::string path = SamplePath(sample.file);
        const ProgramRun peer =
            RunProgram(FindProgram("ffmpeg"), {"-loglevel", "error", "-i", path, "-pix_fmt",
                                               sample.pixelFormat, dir.File("peer.png")});
        ASSERT_EQ(peer.exitCode, 0) << peer.err;
        const ProgramRun ours = RunIlbm({"convert", path, dir.File("ours.png")});
        ASSERT_EQ(ours.exitCode, 0) << ours.err;
        const test::RgbPicture expected = test::ReadPng(dir.File("peer.png"));
        const test::RgbPicture actual = test::ReadPng(dir.File("ours.png"));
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
