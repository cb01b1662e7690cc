// Agreement with netpbm's ilbmtoppm and ppmtoilbm, run as independent peers: the files
// ppmtoilbm writes, the real files of the samples folder, and the files ilbm writes.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/temp_dir.h"
#include "tests/support/samples.h"
#include "tests/tools/run_program.h"
#include "tests/tools/test_pictures.h"
#include "tests/tools/tool_steps.h"

namespace test {
namespace {

RgbPicture PeerDecode(const std::string& ilbm, const TempDir& dir) {
    const std::string out = dir.File("peer.ppm");
    return PeerToPpm(ilbm, out) ? ReadPnm(out) : RgbPicture{};
}

// What `ilbm convert` makes of it, as 8-bit RGB.
RgbPicture OurDecode(const std::string& ilbm, const TempDir& dir) {
    const std::string out = dir.File("ours.ppm");
    // ilbmtoppm reads HAM values as the first module does.
    if (!Convert(ilbm, out, {"--exact"})) return {};
    return ReadPnm(out);
}

struct PeerVariant {
    std::vector<std::string> options;
    int planes;  // of the source's colours, and the page's bitsPerPixel (24 for HAM)
    const char* compressionName;
};

std::vector<PeerVariant> PeerVariants() {
    std::vector<PeerVariant> variants;
    for (const bool compressed : {true, false}) {
        const std::string compression = compressed ? "-compress" : "-nocompress";
        for (int planes = 1; planes <= 8; ++planes) {
            variants.push_back(
                {{"-maxplanes", "8", "-fixplanes", std::to_string(planes), compression},
                 planes,
                 compressed ? "Run Length" : "No Compression"});
        }
        variants.push_back(
            {{"-24force", compression}, 24, compressed ? "Run Length" : "No Compression"});
        variants.push_back({{"-ham6", compression}, 24, compressed ? "Run Length + HAM6" : "HAM6"});
        variants.push_back({{"-ham8", compression}, 24, compressed ? "Run Length + HAM8" : "HAM8"});
    }
    return variants;
}

TEST(NetpbmInterop, EveryVariantPpmtoilbmWritesDecodesToIlbmtoppmsPixels) {
    SKIP_WITHOUT_NETPBM();
    TempDir dir;
    std::mt19937 random(21);
    for (const PeerVariant& variant : PeerVariants()) {
        std::string line;
        for (const std::string& option : variant.options) line += option + " ";
        SCOPED_TRACE("ppmtoilbm " + line);
        // Fewer colours than the planes hold for the indexed variants; any colours else.
        const IndexedPicture indexed =
            RandomIndexed(37, 9, variant.planes <= 8 ? variant.planes : 8, random);
        const SamplePicture rgb = RandomSamples(37, 9, 3, 8, random);
        SamplePicture source = rgb;
        if (variant.planes <= 8) {
            const RgbPicture colours = ToRgb(indexed);
            source.samples.assign(colours.rgb.begin(), colours.rgb.end());
        }
        WritePnm(dir.File("source.ppm"), "P6", source);
        std::vector<std::string> args = variant.options;
        args.push_back(dir.File("source.ppm"));
        RunOptions options;
        options.stdoutFile = dir.File("peer.iff");
        ASSERT_EQ(RunProgram(FindProgram("ppmtoilbm"), args, options).exitCode, 0);
        EXPECT_EQ(InfoField(dir.File("peer.iff"), "bitsPerPixel"), variant.planes);
        const ProgramRun info = RunIlbm({"info", dir.File("peer.iff")});
        EXPECT_NE(info.out.find(std::string("compression:     ") + variant.compressionName + "\n"),
                  std::string::npos)
            << info.out;
        const RgbPicture peer = PeerDecode(dir.File("peer.iff"), dir);
        ASSERT_GT(peer.width, 0u);
        EXPECT_TRUE(SamePixels(peer, OurDecode(dir.File("peer.iff"), dir)));
    }
}

// How `ilbm convert` and ilbmtoppm compare on a file of the samples folder.
enum class Agreement {
    Same,           // the same RGB pixels
    Differs,        // both decode, same size; the pixels differ for the reason given
    ModuleRefuses,  // ilbmtoppm decodes it, the module refuses it with the code given
    PeerRefuses,    // ilbmtoppm refuses it; the module decodes it
    BothRefuse,
};

struct Comparison {
    Agreement agreement;
    const char* reasonOrCode;  // why the pixels differ, or the module's code in words
};

// Each file through the exact module (--exact) and through the picture module.
struct SampleCase {
    const char* file;
    Comparison exact;
    Comparison pictures;
};

constexpr const char* HAM_SCALING =
    "ilbmtoppm puts HAM values in the high bits (v << 4, v << 2); the display scales them to "
    "full intensity (17 v, (v << 2) | (v >> 4)), as ffmpeg does";

const SampleCase SAMPLE_CASES[] = {
    {"planes1-320x256-byterun1.iff",
     {Agreement::Same, ""},
     {Agreement::Same, ""}},
    {"planes1-48x32-nocmap-stored.iff",
     {Agreement::Same, ""},
     {Agreement::Same, ""}},
    {"planes2-256x256-byterun1-oddformsize.iff",
     {Agreement::Same, ""},
     {Agreement::Same, ""}},
    {"planes2-85x27-brush-mask2-grab.bsh",
     {Agreement::Same, ""},
     {Agreement::Same, ""}},
    {"planes3-320x200-byterun1.iff",
     {Agreement::Same, ""},
     {Agreement::Same, ""}},
    {"planes3-320x200-stored.iff",
     {Agreement::Same, ""},
     {Agreement::Same, ""}},
    {"planes3-266x309-brush-mask2-hires.iff",
     {Agreement::Same, ""},
     {Agreement::Same, ""}},
    {"planes4-640x512-hires-byterun1.iff",
     {Agreement::Same, ""},
     {Agreement::Same, ""}},
    {"planes5-320x256-crng-byterun1.iff",
     {Agreement::Same, ""},
     {Agreement::Same, ""}},
    {"planes5-320x200-name-copyright-tiny.iff",
     {Agreement::Same, ""},
     {Agreement::Same, ""}},
    {"ehb-320x400-lace-byterun1.iff",
     {Agreement::Same, ""},
     {Agreement::Same, ""}},
    {"ehb-320x256-cmap64-not-halved.iff",
     {Agreement::Same, ""},
     {Agreement::Differs, "ilbmtoppm shows the stored colours 32-63; the display shows the halves of 0-31, as ffmpeg does"}},
    {"planes8-380x200-hires-byterun1.iff",
     {Agreement::Same, ""},
     {Agreement::Same, ""}},
    {"planes8-380x200-hires-stored.iff",
     {Agreement::Same, ""},
     {Agreement::Same, ""}},
    {"planes8-320x200-mask1-stencil.iff",
     {Agreement::Same, ""},
     {Agreement::Same, ""}},
    {"planes8-896x860-large-anno-first.iff",
     {Agreement::Same, ""},
     {Agreement::Same, ""}},
    {"ham6-256x256-byterun1.iff",
     {Agreement::Same, ""},
     {Agreement::Differs, HAM_SCALING}},
    {"ham6-320x400-lace-cmap32.iff",
     {Agreement::Same, ""},
     {Agreement::Differs, HAM_SCALING}},
    {"ham8-131x131-byterun1.iff",
     {Agreement::Same, ""},
     {Agreement::Differs, HAM_SCALING}},
    {"ham8-320x256-cmap226.iff",
     {Agreement::Same, ""},
     {Agreement::Differs, HAM_SCALING}},
    {"rgb24-10x10-byterun1.iff",
     {Agreement::Same, ""},
     {Agreement::Same, ""}},
    {"rgb24-16x16-stored.iff",
     {Agreement::Same, ""},
     {Agreement::Same, ""}},
    {"rgb24-640x640-byterun1-large.iff",
     {Agreement::Same, ""},
     {Agreement::Same, ""}},
    {"ehb-131x131-cmap32-pchg.iff",
     {Agreement::Differs, "ilbmtoppm applies the PCHG palette changes per line; the module reads only CMAP"},
     {Agreement::Same, ""}},
    {"ham6-16x4-sham-stored.ilbm",
     {Agreement::Differs, "ilbmtoppm applies the SHAM palette per line; the module reads only CMAP"},
     {Agreement::Same, ""}},
    {"ham5-131x131-byterun1.iff",
     {Agreement::Differs, "ilbmtoppm decodes 5-plane HAM with modify codes; the module takes every code as a base " "colour"},
     {Agreement::Differs, "ilbmtoppm splits 5-plane HAM codes its own way; the display takes the missing sixth plane as 0 (HAM6 with codes 0-31), as ffmpeg does"}},
    {"planes8-131x131-nocmap-cmyk.iff",
     {Agreement::Differs, "ilbmtoppm colours it from the CMYK chunk; the module gives a page without CMAP the grey " "default palette"},
     {Agreement::Same, ""}},
    {"rgb48-131x131-byterun1.iff",
     {Agreement::Same, ""},
     {Agreement::Same, ""}},
    // Read from a copy without the 92 padding bytes after the FORM.
    {"ham6-384x480-stored-trailing-garbage.iff",
     {Agreement::Same, ""},
     {Agreement::Differs, HAM_SCALING}},
    {"palette-only-no-body.iff",
     {Agreement::ModuleRefuses, "it holds only a colour map (a palette file) (-9)"},
     {Agreement::ModuleRefuses, "it holds only a colour map (a palette file) (-9)"}},
    {"pbm-380x133-byterun1.iff",
     {Agreement::ModuleRefuses, "a FORM PBM (chunky DPaint picture), which this module does not read (-9)"},
     {Agreement::Same, ""}},
    {"rgba32-256x256-stored-metadata.iff",
     {Agreement::PeerRefuses, ""},
     {Agreement::PeerRefuses, ""}},
    {"planes4-320x200-atari-compression2.iff",
     {Agreement::BothRefuse, "(-9)"},
     {Agreement::PeerRefuses, ""}},
    {"cat-2pages-rgb24-catsize-short.iff",
     {Agreement::PeerRefuses, ""},
     {Agreement::PeerRefuses, ""}},
    {"acbm-320x200-3planes.acbm",
     {Agreement::BothRefuse, "(-9)"},
     {Agreement::PeerRefuses, ""}},
    {"bad-truncated-bmhd.iff",
     {Agreement::BothRefuse, "(-9)"},
     {Agreement::BothRefuse, "(-9)"}},
    {"bad-missing-body-truncated.iff",
     {Agreement::BothRefuse, "(-9)"},
     {Agreement::BothRefuse, "(-9)"}},
    {"bad-cmap-size-field.iff",
     {Agreement::BothRefuse, "(-9)"},
     {Agreement::BothRefuse, "(-9)"}},
    {"bad-65535x65535.iff",
     {Agreement::BothRefuse, "(-11)"},
     {Agreement::BothRefuse, "(-11)"}},
    {"bad-missing-bmhd.ilbm",
     {Agreement::BothRefuse, "(-7)"},
     {Agreement::BothRefuse, "(-7)"}},
};

void CompareWithIlbmtoppm(const std::string& path, const Comparison& sample,
                          const std::vector<std::string>& reading) {
    TempDir dir;
    const RgbPicture peer = PeerDecode(path, dir);
    const bool peerDecodes = peer.width > 0;
    const bool peerShouldDecode = sample.agreement == Agreement::Same ||
                                  sample.agreement == Agreement::Differs ||
                                  sample.agreement == Agreement::ModuleRefuses;
    EXPECT_EQ(peerDecodes, peerShouldDecode);
    std::vector<std::string> words{"convert", path, dir.File("ours.ppm")};
    words.insert(words.end(), reading.begin(), reading.end());
    const ProgramRun ours = RunIlbm(words);
    switch (sample.agreement) {
        case Agreement::Same:
            ASSERT_EQ(ours.exitCode, 0) << ours.err;
            EXPECT_TRUE(SamePixels(peer, ReadPnm(dir.File("ours.ppm"))));
            break;
        case Agreement::Differs: {
            ASSERT_EQ(ours.exitCode, 0) << ours.err;
            const RgbPicture mine = ReadPnm(dir.File("ours.ppm"));
            EXPECT_EQ(mine.width, peer.width);
            EXPECT_EQ(mine.height, peer.height);
            EXPECT_FALSE(SamePixels(peer, mine)) << "listed as differing: " << sample.reasonOrCode;
            break;
        }
        case Agreement::PeerRefuses: EXPECT_EQ(ours.exitCode, 0) << ours.err; break;
        case Agreement::ModuleRefuses:
        case Agreement::BothRefuse:
            EXPECT_EQ(ours.exitCode, 1);
            EXPECT_NE(ours.err.find(sample.reasonOrCode), std::string::npos) << ours.err;
            EXPECT_FALSE(FileExists(dir.File("ours.ppm")));
            break;
    }
}

TEST(NetpbmInterop, SampleFilesDecodeToIlbmtoppmsPixelsSaveForTheListedDifferences) {
    SKIP_WITHOUT_SAMPLES();
    SKIP_WITHOUT_NETPBM();
    EXPECT_EQ(std::size(SAMPLE_CASES),
              FolderEntries(SamplePath("")).size() - 1)  // all but MANIFEST.md
        << "every sample file has its row";
    for (const SampleCase& sample : SAMPLE_CASES) {
        SCOPED_TRACE(sample.file);
        const std::string path = SamplePath(sample.file);
        {
            SCOPED_TRACE("--exact");
            CompareWithIlbmtoppm(path, sample.exact, {"--exact"});
        }
        SCOPED_TRACE("as the Amiga displays it");
        CompareWithIlbmtoppm(path, sample.pictures, {});
    }
}

TEST(NetpbmInterop, IlbmtoppmReadsEveryFileIlbmWritesWithTheSourcePixels) {
    SKIP_WITHOUT_NETPBM();
    TempDir dir;
    std::mt19937 random(22);
    struct Written {
        std::string name;
        RgbPicture source;
        std::vector<std::string> options;
    };
    std::vector<Written> written;
    for (const uint32_t width : {17u, 100u}) {
        auto named = [width](const char* stem, const char* extension) {
            std::string name(stem);
            name.append(std::to_string(width)).append(extension);
            return name;
        };
        for (int depth = 1; depth <= 8; ++depth) {
            const IndexedPicture picture = RandomIndexed(width, 7, depth, random);
            const std::string name =
                named(("indexed" + std::to_string(depth) + "-").c_str(), ".png");
            WriteIndexedPng(dir.File(name), picture);
            written.push_back({name, ToRgb(picture), {}});
        }
        const SamplePicture rgb = RandomSamples(width, 7, 3, 8, random);
        WriteSamplePng(dir.File(named("rgb", ".png")), rgb);
        written.push_back({named("rgb", ".png"), ToRgb(rgb), {}});
        const SamplePicture grey = RandomSamples(width, 7, 1, 8, random);
        WritePnm(dir.File(named("grey", ".pgm")), "P5", grey);
        written.push_back({named("grey", ".pgm"), ToRgb(grey), {}});
        const IndexedPicture few = RandomIndexed(width, 7, 2, random);
        WriteIndexedPng(dir.File(named("few", ".png")), few);
        for (const char* depth : {"5", "8", "24"}) {
            written.push_back({named("few", ".png"), ToRgb(few), {"--depth", depth}});
        }
    }
    for (const Written& w : written) {
        SCOPED_TRACE(w.name + (w.options.empty() ? "" : " --depth " + w.options[1]));
        ASSERT_TRUE(Convert(dir.File(w.name), dir.File("ours.iff"), w.options));
        EXPECT_TRUE(SamePixels(w.source, PeerDecode(dir.File("ours.iff"), dir)));
    }
}

}  // namespace
}  // namespace test
