// `ilbm info` and `ilbm pages` on the real files of the samples folder and on the
// multi-page files ilbm writes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "tests/support/temp_dir.h"
#include "tests/support/samples.h"
#include "tests/tools/run_program.h"
#include "tests/tools/test_pictures.h"
#include "tests/tools/tool_steps.h"

namespace test {
namespace {

struct InfoCase {
    const char* file;
    long width, height, bitsPerPixel, colorKind;
    const char* compression;
    const char* refusal;  // why, in words, when the module does not read the file
    long format = 111;
    long pageCount = 1;
};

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
    // Read from a corrected copy, with a warning (damaged_files_test.cpp).
    {"ham6-384x480-stored-trailing-garbage.iff", 384, 480, 24, 0, "HAM6", nullptr},
    {"cat-2pages-rgb24-catsize-short.iff", 131, 131, 24, 1, "Run Length", nullptr, 112, 2},
    {"palette-only-no-body.iff", 0, 0, 0, 0, "",
     "the page has no BODY chunk: it holds only a colour map (a palette file) (-9)"},
    {"pbm-380x133-byterun1.iff", 0, 0, 0, 0, "",
     "a FORM PBM (chunky DPaint picture), which this module does not read (-9)"},
    {"acbm-320x200-3planes.acbm", 0, 0, 0, 0, "",
     "a FORM ACBM (Amiga contiguous bitmap), which this module does not read (-9)"},
    {"bad-truncated-bmhd.iff", 0, 0, 0, 0, "",
     "the file ends early, at byte 18, inside a chunk header; the FORM's size field asks for "
     "8042 bytes (-9)"},
    {"bad-missing-body-truncated.iff", 0, 0, 0, 0, "",
     "the file ends early, at byte 96, after the DPI  chunk at byte 84; the FORM's size field "
     "asks for 8042 bytes (-9)"},
    {"bad-cmap-size-field.iff", 0, 0, 0, 0, "",
     "the chunk at byte 78 has no valid id (bytes 00 04 00 01): the size field of the CMAP chunk "
     "before it (30) is probably wrong (-9)"},
    {"bad-65535x65535.iff", 0, 0, 0, 0, "",
     "the picture is 65535 x 65535 pixels; at most 64000 each way are read (-11)"},
    {"bad-missing-bmhd.ilbm", 0, 0, 0, 0, "", "the page has no BMHD chunk (bitmap header) (-7)"},
};

// The first module's reading of every sample (ilbm --exact).
TEST(IlbmInfo, EverySampleFileIsDescribedOrRefusedInWords) {
    const std::vector<std::string> EXACT{"--exact"};
    SKIP_WITHOUT_SAMPLES();
    EXPECT_EQ(std::size(INFO_CASES),
              FolderEntries(SamplePath("")).size() - 1)  // all but MANIFEST.md
        << "every sample file has its row";
    for (const InfoCase& c : INFO_CASES) {
        SCOPED_TRACE(c.file);
        const std::string path = SamplePath(c.file);
        if (c.refusal != nullptr) {
            const ProgramRun run = RunIlbm({"info", path, "--exact"});
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.err.find(c.refusal), std::string::npos) << run.err;
            continue;
        }
        EXPECT_EQ(InfoField(path, "width", 1, EXACT), c.width);
        EXPECT_EQ(InfoField(path, "height", 1, EXACT), c.height);
        EXPECT_EQ(InfoField(path, "bitsPerPixel", 1, EXACT), c.bitsPerPixel);
        EXPECT_EQ(InfoField(path, "colorKind", 1, EXACT), c.colorKind);
        EXPECT_EQ(InfoField(path, "format", 1, EXACT), c.format);
        EXPECT_EQ(InfoField(path, "pageCount", 1, EXACT), c.pageCount);
        const ProgramRun json = RunIlbm({"info", path, "--json", "--exact"});
        EXPECT_NE(json.out.find(std::string("\"compressionName\": \"") + c.compression + "\""),
                  std::string::npos)
            << json.out;
    }
}

TEST(IlbmInfo, PrintsEveryFieldInWords) {
    SKIP_WITHOUT_SAMPLES();
    const ProgramRun run = RunIlbm({"info", SamplePath("ham6-256x256-byterun1.iff")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(
        run.out,
        "file:            " + SamplePath("ham6-256x256-byterun1.iff") +
            "\n"
            "read by:         libiffpictures.so.0\n"
            "format:          ILBM, single image (FORM) (111)\n"
            "width:           256\n"
            "height:          256\n"
            "bits per pixel:  24\n"
            "image size:      196608 bytes\n"
            "compression:     Run Length + HAM6\n"
            "colour order:    blue, green, red (0)\n"
            "colour kind:     bit-planes (through the page's colour map at 8 bits or fewer) (0)\n"
            "page:            1 of 1\n"
            "planes:          6\n"
            "masking:         none (0)\n"
            "transparent:     colour 0\n"
            "pixel aspect:    11:10\n"
            "page size:       256 x 256\n"
            "display mode:    HAM (CAMG 0x00000800)\n");
}

// What the page's own chunks add: display modes, masking, aspect, page size, text.
TEST(IlbmInfo, AddsWhatThePagesChunksSay) {
    SKIP_WITHOUT_SAMPLES();
    struct FactsCase {
        const char* file;
        std::vector<std::string> lines;
    };
    const FactsCase cases[] = {
        {"ehb-320x400-lace-byterun1.iff",
         {"planes:          6\n", "transparent:     colour 32\n", "pixel aspect:    44:26\n",
          "display mode:    extra half-brite, interlaced (CAMG 0x00011084)\n"}},
        {"planes3-266x309-brush-mask2-hires.iff",
         {"masking:         transparent colour (2)\n", "page size:       640 x 400\n",
          "display mode:    hires, interlaced (CAMG 0x00019004)\n"}},
        {"planes8-320x200-mask1-stencil.iff",
         {"masking:         mask plane (1)\n", "transparent:     colour 12\n"}},
        {"rgba32-256x256-stored-metadata.iff",
         {"planes:          32\n", "pixel aspect:    1:1 (square)\n",
          "text ANNO:       TV broadcast test image.\n", "text AUTH:       KDE Project\n",
          "text (c) :       @2025 KDE Project\n", "text NAME:       Test Card\n"}},
    };
    for (const FactsCase& c : cases) {
        SCOPED_TRACE(c.file);
        const ProgramRun run = RunIlbm({"info", SamplePath(c.file)});
        EXPECT_EQ(run.exitCode, 0);
        for (const std::string& line : c.lines) {
            EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
        }
    }
    const ProgramRun json = RunIlbm({"info", SamplePath("planes5-320x200-name-copyright-tiny.iff"),
                                     "--json"});
    EXPECT_NE(json.out.find("\"planes\": 5, \"masking\": 0, \"maskingName\": \"none\", "
                            "\"transparentColor\": 2, \"xAspect\": 44, \"yAspect\": 52, "
                            "\"pageWidth\": 320, \"pageHeight\": 200, \"camg\": 69632, "
                            "\"displayModes\": \"\", \"texts\": [{\"chunk\": \"NAME\", "
                            "\"text\": \"World Map\"}, {\"chunk\": \"(c) \", \"text\": "
                            "\"Electronic Arts\"}]}"),
              std::string::npos)
        << json.out;
}

TEST(IlbmInfo, DescribesEachPageOfAMultiPageFile) {
    TempDir dir;
    std::mt19937 random(8);
    const std::string cat = dir.File("pages.iff");
    const uint32_t widths[] = {3, 40, 17};
    for (const uint32_t width : widths) {
        WriteIndexedPng(dir.File("in.png"), RandomIndexed(width, 2, 4, random));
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
    const ProgramRun beyond = RunIlbm({"info", cat, "--page", "4"});
    EXPECT_EQ(beyond.exitCode, 1);
    EXPECT_NE(beyond.err.find("there is no page 4: the file has 3 pages"), std::string::npos)
        << beyond.err;
}

}  // namespace
}  // namespace test

namespace test {
namespace {

// Every FORM of the samples folder, read or refused, as the members of one CAT.
std::vector<uint8_t> AlbumOfEverySample() {
    std::vector<uint8_t> members;
    for (const auto& entry : std::filesystem::directory_iterator(SamplePath(""))) {
        const std::vector<uint8_t> bytes = ReadWholeFile(entry.path().string());
        if (bytes.size() < 12 || std::memcmp(bytes.data(), "FORM", 4) != 0) continue;
        const uint64_t size = uint64_t{bytes[4]} << 24 | bytes[5] << 16 | bytes[6] << 8 | bytes[7];
        if (size + 8 > bytes.size()) continue;
        members.insert(members.end(), bytes.begin(), bytes.begin() + long(size + 8));
        if (size % 2 != 0) members.push_back(0);
    }
    const uint32_t catSize = uint32_t(members.size() + 4);
    const uint8_t header[] = {'C', 'A', 'T', ' ', uint8_t(catSize >> 24), uint8_t(catSize >> 16),
                              uint8_t(catSize >> 8), uint8_t(catSize), 'I', 'L', 'B', 'M'};
    members.insert(members.begin(), std::begin(header), std::end(header));
    return members;
}

// `pages` walks a sound album once and describes each member alone: each line says
// what fltInfo says of that page of the whole album (`info --page N`), refused pages
// with the same code and reason.
TEST(IlbmPages, OneWalkOverTheMembersListsWhatEachPageOfTheAlbumSays) {
    SKIP_WITHOUT_SAMPLES();
    TempDir dir;
    const std::string album = dir.Write("album.iff", AlbumOfEverySample());
    const ProgramRun pages = RunIlbm({"pages", album, "--json"});
    const std::string prefix = "{\"file\": \"" + album + "\", ";
    const size_t countAt = pages.out.find("\"pageCount\": ");
    ASSERT_NE(countAt, std::string::npos) << pages.out;
    const int pageCount = std::stoi(pages.out.substr(countAt + 13));
    EXPECT_GT(pageCount, 20);
    for (int page = 1; page <= pageCount; ++page) {
        const ProgramRun info = RunIlbm({"info", album, "--page", std::to_string(page), "--json"});
        ASSERT_EQ(info.out.rfind(prefix, 0), 0u) << info.out;
        if (info.exitCode == 0) {
            const size_t fieldsEnd = info.out.find(", \"planes\"");
            ASSERT_NE(fieldsEnd, std::string::npos) << info.out;
            // info names the module that read the file; pages names it for none of its lines.
            const std::string module = "\"module\": \"libiffpictures.so.0\", ";
            ASSERT_EQ(info.out.compare(prefix.size(), module.size(), module), 0) << info.out;
            const size_t fieldsStart = prefix.size() + module.size();
            const std::string fields = info.out.substr(fieldsStart, fieldsEnd - fieldsStart);
            EXPECT_NE(pages.out.find("{" + fields + "}"), std::string::npos) << fields;
        } else {
            const std::string result = info.out.substr(prefix.size(), info.out.find(", \"error\"") - prefix.size());
            EXPECT_NE(pages.out.find("{\"pageNumber\": " + std::to_string(page) + ", " + result + ", "),
                      std::string::npos) << result;
        }
    }
    EXPECT_NE(pages.out.find("has no BODY chunk"), std::string::npos) << pages.out;
}

}  // namespace
}  // namespace test
