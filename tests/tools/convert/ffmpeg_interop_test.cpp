// ffmpeg's reader as an independent peer: the pixel aspect it reads from the pages
// the command writes.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/peer_command.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/test_pictures.h"
#include "tests/tools/tool_steps.h"

namespace test {
namespace {

// The sample aspect ratio ffprobe reads from the first picture of path.
std::string SampleAspectRatio(const std::string& path) {
    const auto output = CommandOutput(
        "ffprobe -v error -select_streams v:0 -show_entries stream=sample_aspect_ratio "
        "-of default=noprint_wrappers=1:nokey=1 " +
        ShellArgument(path));
    return output ? std::string(output->begin(), output->end()) : "(ffprobe failed)";
}

TEST(FfmpegInterop, FfprobeReadsTheWrittenPagesPixelAspect) {
    if (!HavePeerProgram("ffprobe")) {
        GTEST_SKIP() << "ffprobe is not installed (apt-get install ffmpeg)";
    }
    struct Case {
        const char* name;
        uint32_t xPerUnit, yPerUnit;  // the PNG's pHYs; 0 for none
        const char* sampleAspect;
    };
    const Case cases[] = {
        {"320 x 200, no pHYs", 0, 0, "1:1\n"},
        {"320 x 200, pHYs 10:11", 10, 11, "11:10\n"},
    };
    TempDir dir;
    std::mt19937 random(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IndexedPicture picture = RandomIndexed(320, 200, 5, random);
        picture.xPerUnit = c.xPerUnit;
        picture.yPerUnit = c.yPerUnit;
        WriteIndexedPng(dir.File("in.png"), picture);
        ASSERT_TRUE(Convert(dir.File("in.png"), dir.File("page.iff")));
        EXPECT_EQ(SampleAspectRatio(dir.File("page.iff")), c.sampleAspect);
    }
}

}  // namespace
}  // namespace test
