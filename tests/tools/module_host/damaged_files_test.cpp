// Files the module refuses only for their container size: bytes after the container
// (transfer padding) and a CAT size field short of its pages are read from a corrected
// copy with a warning, and refused with --strict.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/ilbm_builder.h"
#include "tests/support/samples.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/run_program.h"
#include "tests/tools/test_pictures.h"
#include "tests/tools/tool_steps.h"

namespace test {
namespace {

constexpr const char* PADDED_HAM6 = "ham6-384x480-stored-trailing-garbage.iff";
constexpr const char* SHORT_CAT = "cat-2pages-rgb24-catsize-short.iff";

Bytes Slice(const Bytes& bytes, size_t from, size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

void PutBe32(Bytes& bytes, size_t at, uint32_t value) {
    const Bytes field = Be32(value);
    std::copy(field.begin(), field.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// ilbmtoppm reads HAM values as the first module does (--exact).
TEST(IlbmDamagedFiles, ThePaddedHam6SampleConvertsWithAWarningToIlbmtoppmsPixels) {
    SKIP_WITHOUT_SAMPLES();
    SKIP_WITHOUT_NETPBM();
    TempDir dir;
    const ProgramRun run =
        RunIlbm({"convert", SamplePath(PADDED_HAM6), dir.File("ours.ppm"), "--exact"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.err.find("warning: " + SamplePath(PADDED_HAM6) +
                           ": ignored 92 bytes after the picture"),
              std::string::npos)
        << run.err;
    ASSERT_TRUE(PeerToPpm(SamplePath(PADDED_HAM6), dir.File("peer.ppm")));
    EXPECT_EQ(ReadWholeFile(dir.File("ours.ppm")), ReadWholeFile(dir.File("peer.ppm")));
}

TEST(IlbmDamagedFiles, TheShortSizeCatConvertsEachPageToIlbmtoppmsPixelsOfThatMember) {
    SKIP_WITHOUT_SAMPLES();
    SKIP_WITHOUT_NETPBM();
    TempDir dir;
    const Bytes cat = ReadWholeFile(SamplePath(SHORT_CAT));
    ASSERT_GT(cat.size(), 49518u);
    // The members as single files, which ilbmtoppm reads: FORM at 12 and at 49518.
    const std::string members[] = {dir.Write("page1.iff", Slice(cat, 12, 49518)),
                                   dir.Write("page2.iff", Slice(cat, 49518, cat.size()))};
    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const ProgramRun run = RunIlbm(
            {"convert", SamplePath(SHORT_CAT), dir.File("ours.ppm"), "--page", std::to_string(page)});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("the CAT's size field is 4 bytes short of its pages; read as if it "
                               "were 98388"),
                  std::string::npos)
            << run.err;
        ASSERT_TRUE(PeerToPpm(members[page - 1], dir.File("peer.ppm")));
        EXPECT_EQ(ReadWholeFile(dir.File("ours.ppm")), ReadWholeFile(dir.File("peer.ppm")));
    }
    const ProgramRun pages = RunIlbm({"pages", SamplePath(SHORT_CAT)});
    EXPECT_EQ(pages.exitCode, 0);
    EXPECT_NE(pages.out.find("2 pages"), std::string::npos) << pages.out;
}

struct PaddedCase {
    const char* name;
    size_t extraBytes;
    uint8_t fill;
};

// Generated files: a page followed by padding of several lengths, a CAT short by 4 and
// by 2; each reads as its sound twin does, with the warning; --strict refuses each.
TEST(IlbmDamagedFiles, GeneratedPaddingAndShortCatSizesReadAsTheSoundFileWithAWarning) {
    TempDir dir;
    std::mt19937 random(31);
    const IndexedPicture picture = RandomIndexed(21, 5, 3, random);
    WriteIndexedPng(dir.File("source.png"), picture);
    ASSERT_TRUE(Convert(dir.File("source.png"), dir.File("sound.iff")));
    const Bytes sound = ReadWholeFile(dir.File("sound.iff"));
    const PaddedCase padded[] = {{"one zero byte", 1, 0}, {"two bytes", 2, 0x1A},
                                 {"a block's padding", 127, 0x1A}};
    struct Expected {
        std::string file;
        std::string warning;
        std::string strictReason;
    };
    std::vector<Expected> cases;
    for (const PaddedCase& c : padded) {
        Bytes bytes = sound;
        bytes.insert(bytes.end(), c.extraBytes, c.fill);
        const std::string count = std::to_string(c.extraBytes);
        cases.push_back({dir.Write(std::string(c.name) + ".iff", bytes),
                         "ignored " + count + (c.extraBytes == 1 ? " byte" : " bytes") +
                             " after the picture",
                         (c.extraBytes == 1 ? "1 byte" : count + " bytes") + " follow the picture"});
    }
    for (const uint32_t shortBy : {4u, 2u}) {
        Bytes cat = Cat({sound, sound});
        PutBe32(cat, 4, static_cast<uint32_t>(cat.size() - 8 - shortBy));
        cases.push_back({dir.Write("cat-short-" + std::to_string(shortBy) + ".iff", cat),
                         "the CAT's size field is " + std::to_string(shortBy) +
                             " bytes short of its pages",
                         "is " + std::to_string(shortBy) + " bytes short of its pages"});
    }
    for (const Expected& c : cases) {
        SCOPED_TRACE(c.file);
        const ProgramRun run = RunIlbm({"convert", c.file, dir.File("out.png")});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
        EXPECT_TRUE(SamePixels(ToRgb(picture), ReadPng(dir.File("out.png"))));
        for (const char* command : {"info", "pages"}) {
            const ProgramRun described = RunIlbm({command, c.file});
            EXPECT_EQ(described.exitCode, 0) << command << ": " << described.err;
            EXPECT_NE(described.err.find(c.warning), std::string::npos) << command;
        }
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"convert", c.file, dir.File("strict.png"), "--strict"},
              std::vector<std::string>{"info", c.file, "--strict"},
              std::vector<std::string>{"pages", c.file, "--strict"}}) {
            const ProgramRun strict = RunIlbm(args);
            EXPECT_EQ(strict.exitCode, 1) << args[0];
            EXPECT_NE(strict.err.find(c.strictReason), std::string::npos) << args[0] << strict.err;
            EXPECT_NE(strict.err.find("--strict reads no such file (-9)"), std::string::npos);
        }
        EXPECT_FALSE(FileExists(dir.File("strict.png")));
    }
}

// A truncated file is not mended: nothing is made up for the missing bytes.
TEST(IlbmDamagedFiles, ATruncatedFileIsRefusedNotMended) {
    TempDir dir;
    std::mt19937 random(32);
    WriteIndexedPng(dir.File("source.png"), RandomIndexed(21, 5, 3, random));
    ASSERT_TRUE(Convert(dir.File("source.png"), dir.File("sound.iff")));
    Bytes bytes = ReadWholeFile(dir.File("sound.iff"));
    bytes.resize(bytes.size() - 3);
    const ProgramRun run = RunIlbm({"convert", dir.Write("cut.iff", bytes), dir.File("out.png")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("the file ends early"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace test
