// Both modules over every sample and over generated pages of the first module's
// kinds: the second reads them to the same answers, fields, palettes and rows,
// but for the Amiga display's differences each sample names.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/pictures/picture_load.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/samples.h"
#include "tests/support/temp_dir.h"

namespace {

using test::Bytes;

// The first module, loaded from ILBM_MODULE as a host loads it.
class FirstModule {
public:
    FirstModule() {
        const char* path = std::getenv("ILBM_MODULE");
        if (path == nullptr) return;
#if defined(_WIN32)
        library_ = LoadLibraryA(path);
        if (library_ == nullptr) return;
        entries.info = reinterpret_cast<int32_t (*)(InfoRequest*)>(
            reinterpret_cast<void*>(GetProcAddress(library_, MAKEINTRESOURCEA(100))));
        entries.load = reinterpret_cast<int32_t (*)(LoadRequest*)>(
            reinterpret_cast<void*>(GetProcAddress(library_, MAKEINTRESOURCEA(101))));
#else
        library_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (library_ == nullptr) return;
        entries.info = reinterpret_cast<int32_t (*)(InfoRequest*)>(dlsym(library_, "fltInfo"));
        entries.load = reinterpret_cast<int32_t (*)(LoadRequest*)>(dlsym(library_, "fltLoad"));
#endif
        loaded_ = entries.info != nullptr && entries.load != nullptr;
    }
    ~FirstModule() {
#if defined(_WIN32)
        if (library_ != nullptr) FreeLibrary(library_);
#else
        if (library_ != nullptr) dlclose(library_);
#endif
    }
    FirstModule(const FirstModule&) = delete;
    FirstModule& operator=(const FirstModule&) = delete;

    bool Loaded() const { return loaded_; }
    test::ModuleEntries entries{nullptr, nullptr};

private:
#if defined(_WIN32)
    HMODULE library_ = nullptr;
#else
    void* library_ = nullptr;
#endif
    bool loaded_ = false;
};

// How the second module's reading of a sample differs from the first's.
enum class Difference {
    None,          // the same answers, fields, palette and rows
    HalfbriteColours,  // colours 32-63 only
    HamDisplay,    // HAM rows: values scaled, lines from colour 0
    MaskAlpha,     // 32-bit rows, the mask as alpha
    LineColours,   // 24-bit rows through a palette per line
    CmykColours,   // a palette from the CMYK chunk, not the grey ramp
    NewPicture,    // the first refuses it (or fails on its rows); the second reads it
};

struct SampleDifference {
    const char* file;
    Difference difference;
};

const SampleDifference DIFFERENCES[] = {
    {"ehb-320x256-cmap64-not-halved.iff", Difference::HalfbriteColours},
    {"ehb-131x131-cmap32-pchg.iff", Difference::LineColours},
    {"ham6-16x4-sham-stored.ilbm", Difference::LineColours},
    {"ham5-131x131-byterun1.iff", Difference::HamDisplay},
    {"ham6-256x256-byterun1.iff", Difference::HamDisplay},
    {"ham6-320x400-lace-cmap32.iff", Difference::HamDisplay},
    {"ham8-131x131-byterun1.iff", Difference::HamDisplay},
    {"ham8-320x256-cmap226.iff", Difference::HamDisplay},
    {"planes8-320x200-mask1-stencil.iff", Difference::MaskAlpha},
    {"planes8-131x131-nocmap-cmyk.iff", Difference::CmykColours},
    {"pbm-380x133-byterun1.iff", Difference::NewPicture},
    {"planes4-320x200-atari-compression2.iff", Difference::NewPicture},
    {"acbm-320x200-3planes.acbm", Difference::NewPicture},
};

Difference DifferenceOf(const std::string& file) {
    for (const SampleDifference& entry : DIFFERENCES) {
        if (file == entry.file) return entry.difference;
    }
    return Difference::None;
}

bool SameFields(const HostFileInfo& a, const HostFileInfo& b) {
    return a.format == b.format && a.width == b.width && a.height == b.height &&
           a.bitsPerPixel == b.bitsPerPixel && a.imageSize == b.imageSize &&
           std::memcmp(a.compressionName, b.compressionName, sizeof a.compressionName) == 0 &&
           a.colorOrder == b.colorOrder && a.colorKind == b.colorKind &&
           a.pageNumber == b.pageNumber && a.pageCount == b.pageCount;
}

void ExpectIdentical(const test::LoadedPage& first, const test::LoadedPage& second) {
    EXPECT_EQ(second.infoAnswer, first.infoAnswer);
    EXPECT_EQ(second.loadAnswer, first.loadAnswer);
    EXPECT_TRUE(SameFields(first.info, second.info));
    EXPECT_EQ(second.palette, first.palette);
    EXPECT_TRUE(second.pixels == first.pixels) << "rows differ";
}

void ExpectDifference(Difference difference, const test::LoadedPage& first,
                      const test::LoadedPage& second) {
    if (difference == Difference::None) return ExpectIdentical(first, second);
    ASSERT_EQ(second.loadAnswer, RESULT_OK);
    switch (difference) {
        case Difference::None: return;
        case Difference::HalfbriteColours:
            EXPECT_TRUE(SameFields(first.info, second.info));
            EXPECT_EQ(second.pixels, first.pixels);
            ASSERT_EQ(second.palette.size(), first.palette.size());
            EXPECT_EQ(Bytes(second.palette.begin(), second.palette.begin() + 32 * 4),
                      Bytes(first.palette.begin(), first.palette.begin() + 32 * 4));
            EXPECT_NE(second.palette, first.palette);
            return;
        case Difference::HamDisplay:
            EXPECT_TRUE(SameFields(first.info, second.info));
            EXPECT_EQ(second.pixels.size(), first.pixels.size());
            EXPECT_NE(second.pixels, first.pixels);
            return;
        case Difference::MaskAlpha: EXPECT_EQ(second.info.bitsPerPixel, 32); return;
        case Difference::LineColours: EXPECT_EQ(second.info.bitsPerPixel, 24); return;
        case Difference::CmykColours:
            EXPECT_EQ(first.info.colorKind, 2);
            EXPECT_EQ(second.info.colorKind, 0);
            EXPECT_EQ(second.pixels, first.pixels);
            return;
        case Difference::NewPicture:
            EXPECT_TRUE(first.infoAnswer != RESULT_OK || first.loadAnswer != RESULT_OK);
            return;
    }
}

TEST(BothModules, ReadEverySampleAlikeButForTheDisplaysDifferences) {
    SKIP_WITHOUT_SAMPLES();
    const FirstModule firstModule;
    ASSERT_TRUE(firstModule.Loaded()) << "ILBM_MODULE does not name the first module";
    for (const auto& entry : std::filesystem::directory_iterator(test::SamplePath(""))) {
        const std::string file = entry.path().filename().string();
        if (file == "MANIFEST.md") continue;
        SCOPED_TRACE(file);
        const std::string path = test::SamplePath(file);
        HostFileInfo fields{};
        const int32_t pages = test::FltInfoOf(path, 1, &fields) == RESULT_OK ? fields.pageCount : 1;
        for (int32_t page = 1; page <= pages; ++page) {
            const test::LoadedPage first = test::LoadPage(path, uint32_t(page), firstModule.entries);
            const test::LoadedPage second = test::LoadPage(path, uint32_t(page));
            ExpectDifference(DifferenceOf(file), first, second);
        }
    }
}

// Pages of every kind the first module reads, without HAM, EHB or a mask plane:
// indexed and grey at every depth, deep, stored and ByteRun1, masking 2.
TEST(BothModules, ReadGeneratedPagesOfTheFirstModulesKindsAlike) {
    const FirstModule firstModule;
    ASSERT_TRUE(firstModule.Loaded()) << "ILBM_MODULE does not name the first module";
    std::mt19937 random(20);
    test::TempDir dir;
    for (int planes : {1, 2, 3, 4, 5, 6, 7, 8, 12, 24, 32}) {
        for (uint8_t masking : {0, 2}) {
            for (bool withCmap : {true, false}) {
                SCOPED_TRACE(std::to_string(planes) + " planes, masking " +
                             std::to_string(masking) + (withCmap ? ", CMAP" : ""));
                const uint16_t width = uint16_t(1 + random() % 70);
                const uint16_t height = uint16_t(1 + random() % 5);
                std::vector<std::vector<uint32_t>> rows(height, std::vector<uint32_t>(width));
                const uint32_t valueMask = planes >= 32 ? 0xFFFFFFFFu : (1u << planes) - 1u;
                for (auto& row : rows) {
                    for (uint32_t& value : row) value = uint32_t(random()) & valueMask;
                }
                std::vector<uint32_t> cmap;
                for (int i = 0; i < (1 << std::min(planes, 8)); ++i) {
                    cmap.push_back(uint32_t(random()) & 0xFFFFFF);
                }
                test::Bmhd bmhd = test::Shape(width, height, uint8_t(planes), 0, masking);
                const bool paletted = withCmap && planes <= 8;
                const std::string path = dir.Write(
                    "page.iff", test::SimplePage(bmhd, test::PlanarRows(rows, width, planes),
                                                 paletted ? &cmap : nullptr));
                ExpectIdentical(test::LoadPage(path, 1, firstModule.entries), test::LoadPage(path));
            }
        }
    }
}

}  // namespace
