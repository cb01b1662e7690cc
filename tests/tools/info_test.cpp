// `ilbm info` and `ilbm pages` on the real files of the samples folder and on the
// multi-page files ilbm writes.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/temp_dir.h"
#include "tests/support/samples.h"
#include "tests/tools/run_program.h"
#include "tests/tools/test_pictures.h"
#include "tests/tools/tool_steps.h"

namespace test {
namespace {

// Runs the info and pages commands and checks what they report, as single fields, as whole printed
// texts and as errors. A table holds the expected answer for the samples: a row either describes a
// file or gives the refusal, and one loop checks both kinds. The multi-page test needs no samples,
// since it first builds its file by converting one generated picture after another. Numbers come
// through InfoField, while wording is matched against the program's own output.
struct InfoCase {
    const char* file;
    // colorKind 0 is printed as bit-planes; in the table, 1 goes with the rgb24 files and 2 with
    // the nocmap files.
    long width, height, bitsPerPixel, colorKind;
    const char* compression;
    // Null means the file is read. Otherwise the zeros and the empty text in the row are fillers
    // that are not compared.
    const char* refusal;  // the module's answer in words when it does not read the file
};

constexpr const char* NOT_ILBM = "not a valid ILBM file, or its content is not supported (-9)";

// HAM pages are listed at 24 bits per pixel, not at their plane count, while the ehb files keep 6.
// A stored HAM6 page reads HAM6 alone, without No Compression before it, and the ham5 file gets no
// HAM suffix at all.
const InfoCase INFO_CASES[] = {
    {"planes1-320x256-byterun1.iff", 320, 256, 1, 0, "Run Length", nullptr},
    {"planes1-48x32-nocmap-stored.iff", 48, 32, 1, 2, "No Compression", nullptr},
    {"planes2-256x256-byterun1-oddformsize.iff", 256, 256, 2, 0, "Run Length", nullptr},
    {"planes2-85x27-brush-mask2-grab.bsh", 85, 27, 2, 0, "Run Length", nullptr},
    {"planes3-320x200-byterun1.iff", 320, 200, 3, 0, "Run Length", nullptr},
    {"planes3-320x200-stored.iff", 320, 200, 3, 0, "No Compression", nullptr},
    {"planes3-266x309-brush-mask2-hires.iff", 266, 309, 3, 0, "Run Length", nullptr},
    {"planes4-640x512-hires-byterun1.iff", 640, 512, 4, 0, "Run Length", nullptr},
    {"planes4-320x200-atari-compression2.iff", 320, 200, 4, 0, "Run Length", nullptr},
    {"planes5-320x256-crng-byterun1.iff", 320, 256, 5, 0, "Run Length", nullptr},
    {"planes5-320x200-name-copyright-tiny.iff", 320, 200, 5, 0, "Run Length", nullptr},
    {"ehb-320x400-lace-byterun1.iff", 320, 400, 6, 0, "Run Length", nullptr},
    {"ehb-320x256-cmap64-not-halved.iff", 320, 256, 6, 0, "Run Length", nullptr},
    {"ehb-131x131-cmap32-pchg.iff", 131, 131, 6, 0, "Run Length", nullptr},
    {"planes8-380x200-hires-byterun1.iff", 380, 200, 8, 0, "Run Length", nullptr},
    {"planes8-380x200-hires-stored.iff", 380, 200, 8, 0, "No Compression", nullptr},
    {"planes8-320x200-mask1-stencil.iff", 320, 200, 8, 0, "Run Length", nullptr},
    {"planes8-896x860-large-anno-first.iff", 896, 860, 8, 0, "Run Length", nullptr},
    {"planes8-131x131-nocmap-cmyk.iff", 131, 131, 8, 2, "Run Length", nullptr},
    {"ham6-256x256-byterun1.iff", 256, 256, 24, 0, "Run Length + HAM6", nullptr},
    {"ham6-320x400-lace-cmap32.iff", 320, 400, 24, 0, "Run Length + HAM6", nullptr},
    {"ham6-16x4-sham-stored.ilbm", 16, 4, 24, 0, "HAM6", nullptr},
    {"ham8-131x131-byterun1.iff", 131, 131, 24, 0, "Run Length + HAM8", nullptr},
    {"ham8-320x256-cmap226.iff", 320, 256, 24, 0, "Run Length + HAM8", nullptr},
    {"ham5-131x131-byterun1.iff", 131, 131, 24, 0, "Run Length", nullptr},
    {"rgb24-10x10-byterun1.iff", 10, 10, 24, 1, "Run Length", nullptr},
    {"rgb24-16x16-stored.iff", 16, 16, 24, 1, "No Compression", nullptr},
    {"rgb24-640x640-byterun1-large.iff", 640, 640, 24, 1, "Run Length", nullptr},
    {"rgba32-256x256-stored-metadata.iff", 256, 256, 32, 0, "No Compression", nullptr},
    {"rgb48-131x131-byterun1.iff", 131, 131, 48, 0, "Run Length", nullptr},
    {"ham6-384x480-stored-trailing-garbage.iff", 0, 0, 0, 0, "", NOT_ILBM},
    {"palette-only-no-body.iff", 0, 0, 0, 0, "", NOT_ILBM},
    {"cat-2pages-rgb24-catsize-short.iff", 0, 0, 0, 0, "", NOT_ILBM},
    {"pbm-380x133-byterun1.iff", 0, 0, 0, 0, "", NOT_ILBM},
    {"acbm-320x200-3planes.acbm", 0, 0, 0, 0, "", NOT_ILBM},
    {"bad-truncated-bmhd.iff", 0, 0, 0, 0, "", NOT_ILBM},
    {"bad-missing-body-truncated.iff", 0, 0, 0, 0, "", NOT_ILBM},
    {"bad-cmap-size-field.iff", 0, 0, 0, 0, "", NOT_ILBM},
    {"bad-65535x65535.iff", 0, 0, 0, 0, "", "the image is too large (-11)"},
    {"bad-missing-bmhd.ilbm", 0, 0, 0, 0, "", "a read failed, or the file ends too early (-7)"},
};

TEST(IlbmInfo, EverySampleFileIsDescribedOrRefusedInWords) {
    SKIP_WITHOUT_SAMPLES();
    // Compares counts only, so a sample added to the folder fails here until it gets a row. As an
    // EXPECT, it lets the rows be checked even after a mismatch.
    EXPECT_EQ(std::size(INFO_CASES),
              FolderEntries(SamplePath("")).size() - 1)  // all but MANIFEST.md
        << "every sample file has its row";
    for (const InfoCase& c : INFO_CASES) {
        SCOPED_TRACE(c.file);
        const std::string path = SamplePath(c.file);
        // A refused file must end with exit code 1 and its reason on the error stream. The text is
        // searched for, not compared whole, so words around it do not matter.
        if (c.refusal != nullptr) {
            const ProgramRun run = RunIlbm({"info", path});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
            continue;
        }
        EXPECT_EQ(InfoField(path, "width"), c.width);
        EXPECT_EQ(InfoField(path, "height"), c.height);
        EXPECT_EQ(InfoField(path, "bitsPerPixel"), c.bitsPerPixel);
        EXPECT_EQ(InfoField(path, "colorKind"), c.colorKind);
        // 111 is the single FORM; a multi-page CAT gives 112, as the last test expects.
        EXPECT_EQ(InfoField(path, "format"), 111);
        EXPECT_EQ(InfoField(path, "pageCount"), 1);
        const ProgramRun json = RunIlbm({"info", path, "--json"});
        // The closing quote belongs to the search text: without it, Run Length would also match
        // Run Length + HAM6.
        EXPECT_NE(json.out.find(std::string("\"compressionName\": \"") + c.compression + "\""),
                  std::string::npos)
            << json.out;
    }
}

TEST(IlbmInfo, PrintsEveryFieldInWords) {
    SKIP_WITHOUT_SAMPLES();
    const ProgramRun run = RunIlbm({"info", SamplePath("ham6-256x256-byterun1.iff")});
    EXPECT_EQ(run.exitCode, 0);
    // The whole output is compared, spacing and line order included, so a new or reworded field
    // means a change here. The image size is that of the decoded page: 256 × 256 × 3 = 196608
    // bytes.
    EXPECT_EQ(
        run.out,
        "file:            " + SamplePath("ham6-256x256-byterun1.iff") +
            "\n"
            "format:          ILBM, single image (FORM) (111)\n"
            "width:           256\n"
            "height:          256\n"
            "bits per pixel:  24\n"
            "image size:      196608 bytes\n"
            "compression:     Run Length + HAM6\n"
            "colour order:    blue, green, red (0)\n"
            "colour kind:     bit-planes (through the page's colour map at 8 bits or fewer) (0)\n"
            "page:            1 of 1\n");
}

TEST(IlbmInfo, DescribesEachPageOfAMultiPageFile) {
    TempDir dir;
    std::mt19937 random(8);
    const std::string cat = dir.File("pages.iff");
    // Different and unsorted, so that pages in the wrong order, or one page described three times,
    // cannot pass.
    const uint32_t widths[] = {3, 40, 17};
    for (const uint32_t width : widths) {
        WriteIndexedPng(dir.File("in.png"), RandomIndexed(width, 2, 4, random));
        // The first conversion creates the file and the next two append to it, so page numbers
        // follow the order of widths.
        ASSERT_TRUE(Convert(dir.File("in.png"), cat, {"--multi-page"}));
    }
    for (int page = 1; page <= 3; ++page) {
        EXPECT_EQ(InfoField(cat, "width", page), widths[page - 1]);
        EXPECT_EQ(InfoField(cat, "pageNumber", page), page);
        EXPECT_EQ(InfoField(cat, "pageCount", page), 3);
        EXPECT_EQ(InfoField(cat, "format", page), 112);
    }
    const ProgramRun pages = RunIlbm({"pages", cat});
    EXPECT_EQ(pages.exitCode, 0);
    EXPECT_EQ(pages.out, cat +
                             ": ILBM, multi-page (CAT), 3 pages\n"
                             "page 1: 3 x 2, 4 bits per pixel, Run Length, bit-planes (through the "
                             "page's colour map at 8 bits or fewer)\n"
                             "page 2: 40 x 2, 4 bits per pixel, Run Length, bit-planes (through "
                             "the page's colour map at 8 bits or fewer)\n"
                             "page 3: 17 x 2, 4 bits per pixel, Run Length, bit-planes (through "
                             "the page's colour map at 8 bits or fewer)\n");
    // Page numbers start at 1, so 4 is the first past the end. The message must name both the page
    // asked for and the count.
    const ProgramRun beyond = RunIlbm({"info", cat, "--page", "4"});
    EXPECT_EQ(beyond.exitCode, 1);
    EXPECT_NE(beyond.err.find("there is no page 4: the file has 3 pages"), std::string::npos)
        << beyond.err;
}

}  // namespace
}  // namespace test
