// fltLoad: the rows, flags and palette a host receives, on built files and on
// real files made by other programs.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <io.h>
#endif

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "frame/filter_api.h"
#include "frame/protocol/result_codes.h"
#include "tests/support/load_host.h"
#include "tests/support/page_fixture.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/info_request.h"
#include "tests/support/peer_command.h"
#include "tests/support/temp_dir.h"
#include "tests/support/samples.h"

namespace {

using test::Shape;

using test::Bytes;

// Stored rows as ByteRun1 literal groups, each file row on its own.
Bytes Compress(const Bytes& stored, size_t rowBytes) {
    Bytes packed;
    for (size_t row = 0; row < stored.size(); row += rowBytes) {
        for (size_t at = row; at < row + rowBytes; at += 128) {
            const size_t count = std::min<size_t>(128, row + rowBytes - at);
            packed.push_back(uint8_t(count - 1));
            packed.insert(packed.end(), stored.begin() + long(at),
                          stored.begin() + long(at + count));
        }
    }
    return packed;
}

std::vector<std::vector<uint32_t>> CountingPixels(int width, int height, int planes) {
    std::vector<std::vector<uint32_t>> rows(static_cast<size_t>(height),
                                            std::vector<uint32_t>(static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            rows[size_t(y)][size_t(x)] = uint32_t(x + 3 * y) % (1u << planes);
    }
    return rows;
}

// The number of descriptors this process holds open.
size_t OpenDescriptors() {
    size_t count = 0;
#if defined(_WIN32)
    // The C runtime's descriptors, through which the kernel opens files.
    for (int fd = 0; fd < 2048; ++fd) count += _get_osfhandle(fd) != -1 ? 1 : 0;
#else
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
#endif
    return count;
}

struct FlagsCase {
    const char* name;
    test::Bmhd bmhd;
    std::vector<uint32_t> flags;
};

TEST(fltLoad, FlagsMarkTheFirstAndLastStrip) {
    const FlagsCase cases[] = {
        {"3 rows", Shape(16, 3, 1), {7, 3, 11}},
        {"1 row", Shape(16, 1, 1), {15}},
        {"no rows", Shape(16, 0, 1), {}},
        // Rows of no bytes need no input, even at the end of the file.
        {"width 0, compressed", Shape(0, 2, 4, 1), {7, 11}},
    };
    test::TempDir dir;
    for (const FlagsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes body =
            test::PlanarRows(CountingPixels(c.bmhd.width, c.bmhd.height, c.bmhd.planes),
                             c.bmhd.width, c.bmhd.planes);
        const std::string path = dir.Write("page.iff", test::SimplePage(c.bmhd, body));
        test::LoadHost host(int32_t(HostStride(c.bmhd.planes, c.bmhd.width)));
        EXPECT_EQ(host.Load(path), RESULT_OK);
        ASSERT_EQ(host.strips.size(), c.flags.size());
        for (size_t i = 0; i < c.flags.size(); ++i) {
            EXPECT_EQ(host.strips[i].flags, c.flags[i]);
            EXPECT_EQ(host.strips[i].firstRow, int32_t(i));
            EXPECT_EQ(host.strips[i].rowCount, 1);
        }
        EXPECT_TRUE(host.argumentsAsGiven);
    }
}

TEST(fltLoad, DeliversThePixelsPaletteAndKind) {
    const int width = 20, height = 3, planes = 4;
    const auto pixels = CountingPixels(width, height, planes);
    const Bytes stored = test::PlanarRows(pixels, width, planes);
    const std::vector<uint32_t> cmap = {0x102030, 0x405060, 0x708090};
    Bytes expected;
    for (const auto& row : pixels) {
        const Bytes packed = test::PackPixels(row, planes, 12);
        expected.insert(expected.end(), packed.begin(), packed.end());
    }
    test::TempDir dir;
    for (uint8_t compression : {0, 1}) {
        SCOPED_TRACE(int(compression));
        const Bytes body = compression ? Compress(stored, 16) : stored;
        const std::string path = dir.Write(
            "page.iff", test::SimplePage(Shape(width, height, planes, compression), body, &cmap));
        test::LoadHost host(12);
        host.bitmap.colorKind = 0x55;
        host.bitmap.colorOrder = 0x55;
        EXPECT_EQ(host.Load(path), RESULT_OK);
        EXPECT_EQ(host.Pixels(), expected);
        EXPECT_EQ(test::PaletteEntries(host.Palette()),
                  (Bytes{0x30, 0x20, 0x10, 0, 0x60, 0x50, 0x40, 0, 0x90, 0x80, 0x70, 0}));
        EXPECT_EQ(host.bitmap.colorKind, 0);
        EXPECT_EQ(host.bitmap.colorOrder, 0);
    }
}

TEST(fltLoad, HamRowsAreBlueGreenRedAndEndInZeros) {
    // Width 5: a 24-bit row of 16 bytes, the last one after every pixel.
    const std::vector<std::vector<uint32_t>> codes = {{0x01, 0x2F, 0x1A, 0x30, 0x00},
                                                      {0x2F, 0x01, 0x00, 0x00, 0x00}};
    const std::vector<uint32_t> cmap = {0x000000, 0x123456};
    const uint32_t camg = test::CAMG_HAM;
    test::TempDir dir;
    const std::string path = dir.Write(
        "ham.iff", test::SimplePage(Shape(5, 2, 6), test::PlanarRows(codes, 5, 6), &cmap, &camg));
    test::LoadHost host(16);
    EXPECT_EQ(host.Load(path), RESULT_OK);
    EXPECT_EQ(host.Pixels(), (Bytes{0x56, 0x34, 0x12, 0x56, 0x34, 0xF2, 0xA6, 0x34,
                                    0xF2, 0xA6, 0x04, 0xF2, 0,    0,    0,    0,  //
                                    0,    0,    0xF0, 0x56, 0x34, 0x12, 0,    0,
                                    0,    0,    0,    0,    0,    0,    0,    0}));
    EXPECT_EQ(KernelPaletteSize(host.Palette()), 2u);
}

// A CMAP of 3n + 2 bytes holds n colours: its last two bytes and the pad byte after
// them are no colour.
TEST(fltLoad, AColourMapsPadByteIsNoColour) {
    const Bytes cmap = test::Chunk("CMAP", {0x12, 0x34, 0x56, 0xAB, 0xCD});  // pad byte 0
    const Bytes bmhd = test::BmhdChunk(Shape(16, 1, 1));
    test::TempDir dir;
    const std::string path =
        dir.Write("odd-cmap.iff", test::Form({bmhd, cmap, test::Chunk("BODY", {0x00, 0x01})}));
    test::LoadHost host(4);
    ASSERT_EQ(host.Load(path), RESULT_OK);
    EXPECT_EQ(KernelPaletteSize(host.Palette()), 1u);
    EXPECT_EQ(test::PaletteEntries(host.Palette()), (Bytes{0x56, 0x34, 0x12, 0}));
}

struct StopCase {
    int32_t stopAtCall;
    int32_t stopAnswer;
};

TEST(fltLoad, CallbackAnswerEndsTheLoad) {
    const StopCase cases[] = {{1, 0}, {0, -2}, {2, 7}};
    test::TempDir dir;
    const std::string path = dir.Write(
        "page.iff",
        test::SimplePage(Shape(16, 4, 2), test::PlanarRows(CountingPixels(16, 4, 2), 16, 2)));
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.stopAnswer);
        const size_t descriptors = OpenDescriptors();
        test::LoadHost host(4);
        host.stopAtCall = c.stopAtCall;
        host.stopAnswer = c.stopAnswer;
        EXPECT_EQ(host.Load(path), c.stopAnswer);
        EXPECT_EQ(host.strips.size(), size_t(c.stopAtCall + 1));
        EXPECT_EQ(OpenDescriptors(), descriptors);
    }
}

struct DamageCase {
    const char* name;
    uint8_t compression;
    bool ham;
    size_t cutAfter;  // BODY bytes kept
};

// Rows after the damage are not delivered; the palette stays with the host.
TEST(fltLoad, DamagedBodyDeliversTheRowsBeforeIt) {
    const int width = 32, height = 4, planes = 6;
    const Bytes stored = test::PlanarRows(CountingPixels(width, height, planes), width, planes);
    const DamageCase cases[] = {
        {"compressed, cut inside row 2", 1, false, 2 * 25 + 10},
        {"compressed, cut before row 2", 1, false, 2 * 25},
        {"stored, cut inside row 2", 0, false, 2 * 24 + 5},
        {"compressed HAM, cut inside row 2", 1, true, 2 * 25 + 3},
    };
    const std::vector<uint32_t> cmap = {0x112233, 0x445566};
    test::TempDir dir;
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes body = c.compression ? Compress(stored, 24) : stored;
        body.resize(c.cutAfter);
        const uint32_t camg = c.ham ? test::CAMG_HAM : 0;
        const std::string path = dir.Write(
            "page.iff",
            test::SimplePage(Shape(width, height, planes, c.compression), body, &cmap, &camg));
        test::LoadHost host(int32_t(HostStride(c.ham ? 24 : planes, width)));
        EXPECT_EQ(host.Load(path), RESULT_NOT_THIS_FORMAT);
        EXPECT_EQ(host.strips.size(), 2u);
        EXPECT_EQ(test::PaletteEntries(host.Palette()),
                  (Bytes{0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0}));
    }
}

TEST(fltLoad, RequestsThatCannotLoad) {
    test::TempDir dir;
    test::LoadHost host(4);
    LoadRequest request{};
    request.bitmap = &host.bitmap;
    EXPECT_EQ(fltLoad(&request), RESULT_NO_FILE_NAME);
    EXPECT_EQ(host.Load(dir.File("missing.iff")), RESULT_CANNOT_OPEN);
    EXPECT_EQ(host.Load(dir.Write("text.iff", test::Text("not an image at all"))),
              RESULT_NOT_THIS_FORMAT);
    SKIP_WITHOUT_SAMPLES();
    EXPECT_EQ(host.Load(test::SamplePath("bad-missing-bmhd.ilbm")), RESULT_NOT_THIS_FORMAT);
    EXPECT_TRUE(host.strips.empty());
}

// ---- Real files ----

struct PageDescription {
    int32_t answer = 0;
    HostFileInfo fileInfo{};
};

PageDescription Describe(const std::string& path) {
    PageDescription d;
    d.answer = test::FltInfoOf(path, 1, &d.fileInfo);
    return d;
}

struct LoadedSample {
    PageDescription description;
    std::unique_ptr<test::LoadHost> host;
    int32_t answer = 0;
};

LoadedSample LoadSample(const std::string& name) {
    LoadedSample sample;
    const std::string path = test::SamplePath(name);
    sample.description = Describe(path);
    const HostFileInfo& fileInfo = sample.description.fileInfo;
    sample.host = std::make_unique<test::LoadHost>(
        int32_t(HostStride(fileInfo.bitsPerPixel, fileInfo.width)));
    sample.answer = sample.host->Load(path);
    return sample;
}

struct SampleCase {
    const char* name;
    int32_t answer;
    size_t rows;
    std::optional<uint32_t> paletteEntries;  // none: no palette
};

TEST(fltLoad, SampleFiles) {
    SKIP_WITHOUT_SAMPLES();
    const SampleCase cases[] = {
        {"planes8-320x200-mask1-stencil.iff", RESULT_OK, 200, 256},
        {"planes2-85x27-brush-mask2-grab.bsh", RESULT_OK, 27, 4},
        {"planes1-48x32-nocmap-stored.iff", RESULT_OK, 32, 2},
        {"ehb-131x131-cmap32-pchg.iff", RESULT_OK, 131, 64},
        {"ehb-320x256-cmap64-not-halved.iff", RESULT_OK, 256, 64},
        {"ham6-256x256-byterun1.iff", RESULT_OK, 256, 16},
        {"ham8-320x256-cmap226.iff", RESULT_OK, 256, 226},
        {"ham5-131x131-byterun1.iff", RESULT_OK, 131, 16},
        {"rgb24-640x640-byterun1-large.iff", RESULT_OK, 640, std::nullopt},
        {"rgba32-256x256-stored-metadata.iff", RESULT_OK, 256, std::nullopt},
        {"rgb48-131x131-byterun1.iff", RESULT_OK, 131, std::nullopt},
        // Compression 2 is read as ByteRun1, whose first row overruns.
        {"planes4-320x200-atari-compression2.iff", RESULT_NOT_THIS_FORMAT, 0, 16},
        {"palette-only-no-body.iff", RESULT_NOT_THIS_FORMAT, 0, std::nullopt},
        {"ham6-384x480-stored-trailing-garbage.iff", RESULT_NOT_THIS_FORMAT, 0, std::nullopt},
    };
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedSample sample = LoadSample(c.name);
        EXPECT_EQ(sample.answer, c.answer);
        EXPECT_EQ(sample.host->strips.size(), c.rows);
        if (c.paletteEntries) {
            EXPECT_EQ(KernelPaletteSize(sample.host->Palette()), *c.paletteEntries);
        } else {
            EXPECT_EQ(sample.host->Palette(), nullptr);
        }
    }
}

TEST(fltLoad, StoredAndCompressedTwinsAgree) {
    SKIP_WITHOUT_SAMPLES();
    for (const char* picture : {"planes3-320x200", "planes8-380x200-hires"}) {
        SCOPED_TRACE(picture);
        LoadedSample stored = LoadSample(std::string(picture) + "-stored.iff");
        LoadedSample compressed = LoadSample(std::string(picture) + "-byterun1.iff");
        EXPECT_EQ(stored.answer, RESULT_OK);
        EXPECT_EQ(compressed.answer, RESULT_OK);
        EXPECT_EQ(stored.host->strips.size(), size_t(stored.description.fileInfo.height));
        EXPECT_EQ(stored.host->Pixels(), compressed.host->Pixels());
        EXPECT_EQ(test::PaletteEntries(stored.host->Palette()),
                  test::PaletteEntries(compressed.host->Palette()));
    }
}

TEST(fltLoad, HalfbritePageWithHalfAPaletteGetsTheDarkColours) {
    SKIP_WITHOUT_SAMPLES();
    LoadedSample sample = LoadSample("ehb-131x131-cmap32-pchg.iff");
    const Bytes entries = test::PaletteEntries(sample.host->Palette());
    ASSERT_EQ(entries.size(), 64u * 4);
    for (size_t i = 0; i < 32 * 4; ++i) EXPECT_EQ(entries[32 * 4 + i], entries[i] >> 1) << i;
}

// ---- Agreement with netpbm's ilbmtoppm ----

// The pixels of a binary PPM of maxval 255, red, green, blue.
std::optional<Bytes> PpmPixels(const Bytes& ppm) {
    int width = 0, height = 0, maxval = 0, headerBytes = 0;
    const std::string head(ppm.begin(), ppm.begin() + long(std::min<size_t>(ppm.size(), 64)));
    if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &headerBytes) != 3 ||
        maxval != 255) {
        return std::nullopt;
    }
    return Bytes(ppm.begin() + headerBytes + 1, ppm.end());
}

uint32_t PixelValue(const uint8_t* row, int x, int bits) {
    uint32_t value = 0;
    for (int b = 0; b < bits; ++b) {
        const size_t position = size_t(x) * size_t(bits) + size_t(b);
        value = (value << 1) | ((row[position / 8] >> (7 - position % 8)) & 1u);
    }
    return value;
}

// Our rows as red, green, blue: through the palette, or from blue, green, red pixels.
Bytes RgbPixels(const LoadedSample& sample) {
    const HostFileInfo& fileInfo = sample.description.fileInfo;
    const Bytes palette = test::PaletteEntries(sample.host->Palette());
    Bytes rgb;
    for (const test::Strip& strip : sample.host->strips) {
        for (int x = 0; x < fileInfo.width; ++x) {
            if (fileInfo.bitsPerPixel == 24) {
                rgb.insert(rgb.end(), {strip.bytes[3 * size_t(x) + 2],
                                       strip.bytes[3 * size_t(x) + 1], strip.bytes[3 * size_t(x)]});
                continue;
            }
            const size_t entry =
                4 * size_t(PixelValue(strip.bytes.data(), x, fileInfo.bitsPerPixel));
            if (entry + 3 >= palette.size()) return {};
            rgb.insert(rgb.end(), {palette[entry + 2], palette[entry + 1], palette[entry]});
        }
    }
    return rgb;
}

TEST(fltLoad, AgreesWithIlbmtoppm) {
    SKIP_WITHOUT_SAMPLES();
    if (!test::HavePeerProgram("ilbmtoppm")) GTEST_SKIP() << "no ilbmtoppm";
    for (const char* name :
         {"planes1-320x256-byterun1.iff", "planes2-256x256-byterun1-oddformsize.iff",
          "planes2-85x27-brush-mask2-grab.bsh", "planes3-266x309-brush-mask2-hires.iff",
          "planes4-640x512-hires-byterun1.iff", "planes5-320x256-crng-byterun1.iff",
          "planes5-320x200-name-copyright-tiny.iff", "ehb-320x400-lace-byterun1.iff",
          "planes8-380x200-hires-byterun1.iff", "planes8-320x200-mask1-stencil.iff",
          "planes8-896x860-large-anno-first.iff", "rgb24-10x10-byterun1.iff",
          "rgb24-16x16-stored.iff", "rgb24-640x640-byterun1-large.iff"}) {
        SCOPED_TRACE(name);
        const std::optional<Bytes> ppm =
            test::CommandOutput("ilbmtoppm " + test::ShellArgument(test::SamplePath(name)));
        ASSERT_TRUE(ppm.has_value());
        const std::optional<Bytes> expected = PpmPixels(*ppm);
        ASSERT_TRUE(expected.has_value());
        LoadedSample sample = LoadSample(name);
        EXPECT_EQ(sample.answer, RESULT_OK);
        EXPECT_TRUE(RgbPixels(sample) == *expected);
    }
}

}  // namespace
