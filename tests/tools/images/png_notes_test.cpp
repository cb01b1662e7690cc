// What a PNG carries beside its pixels: pHYs from the page's xAspect:yAspect, read back
// through libpng as the pixel's width over its height; tEXt from NAME, AUTH, ANNO and
// (c); and 48-plane pages as 16-bit RGB with ilbmtoppm's samples.
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/ilbm_builder.h"
#include "tests/support/samples.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/run_program.h"
#include "tests/tools/test_pictures.h"
#include "tests/tools/tool_steps.h"

namespace test {
namespace {

// Converts pages to PNG and checks what the PNG holds beside its pixels. ReadNotes opens the
// output with libpng and fills a PngNotes, whose defaults mean that nothing was found.
// ExpectPhysOfEach and ExpectPhysOf compare the pixel shape; the last two tests look at texts and
// at sample depth. Aspect and density run opposite ways throughout: a wider pixel means fewer
// pixels per unit across, so xAspect goes with yPerUnit and yAspect with xPerUnit.
struct PngNotes {
    bool hasPhys = false;
    png_uint_32 xPerUnit = 0, yPerUnit = 0;
    // libpng's unknown unit is 0, so -1 keeps an unread chunk from passing for one.
    int unit = -1;
    float aspect = 0;  // png_get_pixel_aspect_ratio
    std::multimap<std::string, std::string> texts;
    int colorType = -1, bitDepth = 0;
};

// Returns the defaults if the file does not open. png_read_info stops before the image data, so
// texts placed after it would not be found.
PngNotes ReadNotes(const std::string& path) {
    PngNotes notes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return notes;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A libpng error jumps back here with a non-zero value and skips the block, so the cleanup
    // below runs on both ways.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        notes.colorType = png_get_color_type(png, info);
        notes.bitDepth = png_get_bit_depth(png, info);
        notes.hasPhys = png_get_pHYs(png, info, &notes.xPerUnit, &notes.yPerUnit, &notes.unit) != 0;
        notes.aspect = png_get_pixel_aspect_ratio(png, info);
        png_textp texts = nullptr;
        const int count = png_get_text(png, info, &texts, nullptr);
        // The strings belong to info and go when it is destroyed, hence the copies.
        for (int i = 0; i < count; ++i) notes.texts.emplace(texts[i].key, texts[i].text);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return notes;
}

// A 16 × 1 one-plane page whose BMHD gives xAspect:yAspect.
Bytes PageWithAspect(uint8_t xAspect, uint8_t yAspect) {
    const std::vector<uint32_t> cmap = {0, 0xFFFFFF};
    Bytes page = SimplePage(Shape(16, 1, 1), {0xAA, 0x55}, &cmap);
    // Comes to 34: within BMHD, 14 bytes of size, position, planes, masking, compression, padding
    // and transparent colour stand before xAspect. It holds only while BMHD is the page's first
    // chunk.
    constexpr size_t X_ASPECT_AT = 12 + 8 + 14;  // FORM header, BMHD header, field
    page[X_ASPECT_AT] = xAspect;
    page[X_ASPECT_AT + 1] = yAspect;
    return page;
}

struct AspectCase {
    const char* name;
    std::string file;
    bool expectPhys;
    png_uint_32 xPerUnit, yPerUnit;  // yAspect, xAspect
};

// An ASSERT here leaves this helper, not the test that called it, and needs the void return type.
void ExpectPhysOfEach(TempDir& dir, const std::vector<AspectCase>& cases) {
    for (const AspectCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Convert(c.file, dir.File("out.png")));
        const PngNotes notes = ReadNotes(dir.File("out.png"));
        EXPECT_EQ(notes.hasPhys, c.expectPhys);
        if (!c.expectPhys) continue;
        EXPECT_EQ(notes.xPerUnit, c.xPerUnit);
        EXPECT_EQ(notes.yPerUnit, c.yPerUnit);
        EXPECT_EQ(notes.unit, PNG_RESOLUTION_UNKNOWN);
        // libpng's ratio is y / x pixels per unit: the pixel's width over its height.
        EXPECT_NEAR(notes.aspect, double(c.yPerUnit) / double(c.xPerUnit), 1e-4);
    }
}

TEST(IlbmPngNotes, PhysCarriesANonSquarePixelAsThePngStandardReadsIt) {
    TempDir dir;
    // 10:11 becomes 11 pixels per unit across and 10 down, a ratio of 10/11. A pixel four times as
    // wide as high still gets pHYs; one ten times as high as wide gets none, nor does one with a
    // zero side.
    const std::vector<AspectCase> cases = {
        {"hires 10:11", dir.Write("hires.iff", PageWithAspect(10, 11)), true, 11, 10},
        {"4:1 at the limit", dir.Write("wide.iff", PageWithAspect(4, 1)), true, 1, 4},
        {"1:10, no display's pixel", dir.Write("odd.iff", PageWithAspect(1, 10)), false, 0, 0},
        {"x set, y 0", dir.Write("half.iff", PageWithAspect(10, 0)), false, 0, 0},
    };
    ExpectPhysOfEach(dir, cases);
}

TEST(IlbmPngNotes, PhysOfTheSamplesPixels) {
    SKIP_WITHOUT_SAMPLES();
    TempDir dir;
    // The aspect numbers pass through unreduced: 44:26 is expected as 26 and 44, not 13 and 22.
    // Equal numbers, 0:0 among them, give no pHYs.
    const std::vector<AspectCase> cases = {
        {"interlaced EHB, 44:26", SamplePath("ehb-320x400-lace-byterun1.iff"), true, 26, 44},
        {"NAME, 44:52", SamplePath("planes5-320x200-name-copyright-tiny.iff"), true, 52, 44},
        {"hires, 22:52", SamplePath("planes8-380x200-hires-byterun1.iff"), true, 52, 22},
        {"square, 1:1", SamplePath("rgba32-256x256-stored-metadata.iff"), false, 0, 0},
        {"unset, 0:0", SamplePath("planes1-48x32-nocmap-stored.iff"), false, 0, 0},
    };
    ExpectPhysOfEach(dir, cases);
}

struct PhysCase {
    const char* name;
    png_uint_32 xPerUnit, yPerUnit;  // the PNG's pHYs; 0 for none
    int xAspect, yAspect;            // the page's aspect bytes
};

// The multi-page test picks these rows by index, so their order matters. Equal densities come down
// to 1:1; 10 across and 11 down mean a pixel 11 wide to 10 high, hence aspect bytes 11:10.
const PhysCase PHYS_CASES[] = {
    {"no pHYs", 0, 0, 1, 1},
    {"square pHYs", 2835, 2835, 1, 1},
    {"pHYs 10:11", 10, 11, 11, 10},
};

void WritePictureWithPhys(const std::string& path, const PhysCase& c) {
    // Seeded anew on each call, so the pictures are identical and differ only in pHYs.
    std::mt19937 random(19);
    IndexedPicture picture = RandomIndexed(32, 8, 2, random);
    picture.xPerUnit = c.xPerUnit;
    picture.yPerUnit = c.yPerUnit;
    WriteIndexedPng(path, picture);
}

void ExpectPhysOf(const std::string& png, const PhysCase& c) {
    const PngNotes notes = ReadNotes(png);
    // A square pixel comes back without pHYs even if the source had one: 2835 by 2835 is stored as
    // 1:1, which keeps the shape but not the density.
    EXPECT_EQ(notes.hasPhys, c.xAspect != c.yAspect);
    if (c.xAspect == c.yAspect) return;
    EXPECT_EQ(notes.xPerUnit, c.xPerUnit);
    EXPECT_EQ(notes.yPerUnit, c.yPerUnit);
}

// PNG → ILBM → PNG: the pixel's shape goes through the page's aspect bytes; square
// pixels are 1:1 there and come back without pHYs.
TEST(IlbmPngNotes, PhysGoesThroughThePagesAspectBytes) {
    TempDir dir;
    for (const PhysCase& c : PHYS_CASES) {
        SCOPED_TRACE(c.name);
        WritePictureWithPhys(dir.File("in.png"), c);
        ASSERT_TRUE(Convert(dir.File("in.png"), dir.File("page.iff")));
        EXPECT_EQ(InfoField(dir.File("page.iff"), "xAspect"), c.xAspect);
        EXPECT_EQ(InfoField(dir.File("page.iff"), "yAspect"), c.yAspect);
        ASSERT_TRUE(Convert(dir.File("page.iff"), dir.File("back.png")));
        ExpectPhysOf(dir.File("back.png"), c);
    }
}

// Pages added to a multi-page file get their own aspect, wherever they go.
TEST(IlbmPngNotes, PhysGoesIntoTheAddedPageOfAMultiPageFile) {
    TempDir dir;
    const std::string album = dir.File("album.iff");
    const std::vector<std::vector<std::string>> edits = {
        {}, {}, {"--insert", "2"}};  // a new file, an append, an insert between them
    // By row of PHYS_CASES the file grows as {2}, {2, 1}, {2, 2, 1}. The insert pushes the square
    // page from second to third place, and it must take its own aspect along.
    const PhysCase* added[] = {&PHYS_CASES[2], &PHYS_CASES[1], &PHYS_CASES[2]};
    for (size_t i = 0; i < edits.size(); ++i) {
        WritePictureWithPhys(dir.File("in.png"), *added[i]);
        std::vector<std::string> arguments = {"convert", dir.File("in.png"), album, "--multi-page"};
        arguments.insert(arguments.end(), edits[i].begin(), edits[i].end());
        ASSERT_EQ(RunIlbm(arguments).exitCode, 0);
    }
    const PhysCase* pages[] = {&PHYS_CASES[2], &PHYS_CASES[2], &PHYS_CASES[1]};
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const PhysCase& c = *pages[page - 1];
        EXPECT_EQ(InfoField(album, "xAspect", page), c.xAspect);
        EXPECT_EQ(InfoField(album, "yAspect", page), c.yAspect);
        const std::string back = dir.File("back" + std::to_string(page) + ".png");
        ASSERT_EQ(RunIlbm({"convert", album, back, "--page", std::to_string(page)}).exitCode, 0);
        ExpectPhysOf(back, c);
    }
}

TEST(IlbmPngNotes, TextChunksBecomeTitleAuthorCommentAndCopyright) {
    SKIP_WITHOUT_SAMPLES();
    TempDir dir;
    struct TextCase {
        const char* file;
        std::multimap<std::string, std::string> texts;
    };
    const TextCase cases[] = {
        {"rgba32-256x256-stored-metadata.iff",
         {{"Comment", "TV broadcast test image."}, {"Author", "KDE Project"},
          {"Copyright", "@2025 KDE Project"}, {"Title", "Test Card"}}},
        {"planes5-320x200-name-copyright-tiny.iff",
         {{"Title", "World Map"}, {"Copyright", "Electronic Arts"}}},
        {"planes8-896x860-large-anno-first.iff", {}},
        {"planes3-320x200-byterun1.iff", {}},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(Convert(SamplePath(c.file), dir.File("out.png")));
        const PngNotes notes = ReadNotes(dir.File("out.png"));
        // The empty texts in this sample's row are not an expectation: one Comment must exist,
        // whatever it says. For the other samples the whole map is compared, so an unexpected text
        // fails too.
        if (std::string(c.file) == "planes8-896x860-large-anno-first.iff") {
            ASSERT_EQ(notes.texts.count("Comment"), 1u);  // Brilliance's ANNO
            continue;
        }
        EXPECT_EQ(notes.texts, c.texts);
    }
}

TEST(IlbmDeepPages, FortyEightPlanesBecome16BitRgbWithIlbmtoppmsSamples) {
    SKIP_WITHOUT_SAMPLES();
    TempDir dir;
    const std::string deep = SamplePath("rgb48-131x131-byterun1.iff");
    ASSERT_TRUE(Convert(deep, dir.File("deep.png")));
    const PngNotes notes = ReadNotes(dir.File("deep.png"));
    EXPECT_EQ(notes.colorType, PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(notes.bitDepth, 16);
    ASSERT_TRUE(Convert(deep, dir.File("deep.pam")));
    const Bytes pam = ReadWholeFile(dir.File("deep.pam"));
    const std::string header(pam.begin(), pam.begin() + 64);
    // rfind from position 0 can match only at the start, which makes this a prefix test. The
    // expected text has 58 characters, so the 64 taken above hold it.
    EXPECT_EQ(header.rfind("P7\nWIDTH 131\nHEIGHT 131\nDEPTH 3\nMAXVAL 65535\nTUPLTYPE RGB\n", 0), 0u);
    // Placed after the PNG and PAM checks so that these still run where Netpbm is not installed.
    SKIP_WITHOUT_NETPBM();
    ASSERT_TRUE(Convert(deep, dir.File("ours.ppm")));
    ASSERT_TRUE(PeerToPpm(deep, dir.File("peer.ppm")));
    EXPECT_EQ(ReadWholeFile(dir.File("ours.ppm")), ReadWholeFile(dir.File("peer.ppm")));
}

}  // namespace
}  // namespace test
