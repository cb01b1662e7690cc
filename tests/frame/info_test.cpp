// fltInfo: the description of a page as the host sees it, on built files and
// on real files made by other programs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "frame/filter_api.h"
#include "frame/protocol/result_codes.h"
#include "tests/support/page_fixture.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/samples.h"

namespace {

using test::Shape;

using test::Bytes;

constexpr uint8_t UNTOUCHED_BYTE = 0xC3;

struct Description {
    int32_t answer = 0;
    HostFileInfo fileInfo;
    int32_t position = 0;  // the handle's position afterwards
    bool stillOpen = false;
};

Description DescribeFile(const std::string& path, uint32_t pageNumber = 1) {
    test::KernelFile opened(path);
    Description d;
    std::memset(&d.fileInfo, UNTOUCHED_BYTE, sizeof d.fileInfo);
    InfoRequest request{};
    request.handle = opened.handle();
    request.fileInfo = &d.fileInfo;
    request.pageNumber = pageNumber;
    d.answer = fltInfo(&request);
    d.position = opened.Position();
    d.stillOpen = d.position >= 0;
    return d;
}

Description Describe(const Bytes& file, uint32_t pageNumber = 1) {
    test::TempDir dir;
    return DescribeFile(dir.Write("page.iff", file), pageNumber);
}

bool Untouched(const HostFileInfo& fileInfo) {
    HostFileInfo fresh;
    std::memset(&fresh, UNTOUCHED_BYTE, sizeof fresh);
    return std::memcmp(&fresh, &fileInfo, sizeof fresh) == 0;
}

Bytes PageOfWidth(uint16_t width) {
    return test::SimplePage(Shape(width, 1, 1), Bytes(size_t(PlaneRowBytes(width))));
}

TEST(Info, DescribesAHam6Page) {
    const std::vector<uint32_t> cmap(16, 0);
    const uint32_t camg = test::CAMG_HAM;
    const Description d = Describe(test::SimplePage(Shape(320, 200, 6, 1), {}, &cmap, &camg));
    ASSERT_EQ(d.answer, RESULT_OK);
    EXPECT_EQ(d.fileInfo.format, FORMAT_ILBM);
    EXPECT_EQ(d.fileInfo.width, 320);
    EXPECT_EQ(d.fileInfo.height, 200);
    EXPECT_EQ(d.fileInfo.bitsPerPixel, 24);
    EXPECT_EQ(d.fileInfo.imageSize, 192000u);
    EXPECT_STREQ(d.fileInfo.compressionName, "Run Length + HAM6 ");
    EXPECT_EQ(d.fileInfo.colorOrder, 0);
    EXPECT_EQ(d.fileInfo.colorKind, 0);
    EXPECT_EQ(d.fileInfo.pageNumber, 1u);
    EXPECT_EQ(d.fileInfo.pageCount, 1);
}

TEST(Info, TouchesOnlyTheFieldsItDescribes) {
    const Description d = Describe(test::SimplePage(Shape(320, 200, 4), {}));
    ASSERT_EQ(d.answer, RESULT_OK);
    EXPECT_EQ(d.fileInfo.colorKind, 2);
    EXPECT_EQ(d.fileInfo.bitsPerPixel, 4);
    EXPECT_EQ(d.fileInfo.imageSize, 32000u);
    // The name's bytes after its terminator are copied from the 20-byte slot.
    EXPECT_STREQ(d.fileInfo.compressionName, "No Compression");
    HostFileInfo expected = d.fileInfo;
    std::memset(expected.reserved04, UNTOUCHED_BYTE, sizeof expected.reserved04);
    std::memset(expected.reserved20, UNTOUCHED_BYTE, sizeof expected.reserved20);
    std::memset(expected.reserved4c, UNTOUCHED_BYTE, sizeof expected.reserved4c);
    EXPECT_EQ(std::memcmp(&expected, &d.fileInfo, sizeof expected), 0);
}

TEST(Info, LeavesTheHandleOpenWhereTheReadingLeftIt) {
    const Bytes file = test::Form({test::BmhdChunk(Shape(16, 1, 1)), test::Chunk("BODY", Bytes(2)),
                                   test::Chunk("ANNO", test::Text("after the body"))});
    const Description d = Describe(file);
    ASSERT_EQ(d.answer, RESULT_OK);
    EXPECT_TRUE(d.stillOpen);
    EXPECT_EQ(d.position, 12 + 28 + 10);
}

struct PageCase {
    uint32_t requested;
    uint32_t described;
    int32_t width;
};
// Printed by its fields: the record's padding holds no value.
void PrintTo(const PageCase& c, std::ostream* out) { *out << "page " << c.requested; }

class InfoPages : public testing::TestWithParam<PageCase> {};

TEST_P(InfoPages, OfAThreePageFile) {
    const Description d = Describe(test::Cat({PageOfWidth(10), PageOfWidth(20), PageOfWidth(30)}),
                                   GetParam().requested);
    ASSERT_EQ(d.answer, RESULT_OK);
    EXPECT_EQ(d.fileInfo.format, FORMAT_ILBM_CAT);
    EXPECT_EQ(d.fileInfo.pageNumber, GetParam().described);
    EXPECT_EQ(d.fileInfo.pageCount, 3);
    EXPECT_EQ(d.fileInfo.width, GetParam().width);
}

INSTANTIATE_TEST_SUITE_P(Requests, InfoPages,
                         testing::Values(PageCase{0, 1, 10}, PageCase{1, 1, 10}, PageCase{2, 2, 20},
                                         PageCase{3, 3, 30}, PageCase{5, 3, 30},
                                         PageCase{0x80000000u, 3, 30},
                                         PageCase{0xFFFFFFFFu, 3, 30}));

TEST(Info, SingleImageIsPageOneOfOne) {
    for (uint32_t requested : {0u, 2u, 0x80000001u}) {
        const Description d = Describe(PageOfWidth(16), requested);
        ASSERT_EQ(d.answer, RESULT_OK);
        EXPECT_EQ(d.fileInfo.format, FORMAT_ILBM);
        EXPECT_EQ(d.fileInfo.pageNumber, 1u);
        EXPECT_EQ(d.fileInfo.pageCount, 1);
    }
}

// The decoded size must fit the host's 32-bit field; a wrapped value would make
// the host allocate too little.
struct SizeCase {
    uint16_t width;
    uint16_t height;
    uint8_t planes;
    int32_t answer;
    uint32_t imageSize;
};

// Printed by its fields: the record's padding holds no value.
void PrintTo(const SizeCase& c, std::ostream* out) {
    *out << c.width << " x " << c.height << ", " << int(c.planes) << " planes";
}

class InfoImageSize : public testing::TestWithParam<SizeCase> {};

TEST_P(InfoImageSize, FitsThirtyTwoBitsOrIsTooLarge) {
    const SizeCase& c = GetParam();
    const Description d = Describe(test::SimplePage(Shape(c.width, c.height, c.planes), {}));
    ASSERT_EQ(d.answer, c.answer);
    if (c.answer == RESULT_OK) {
        EXPECT_EQ(d.fileInfo.imageSize, c.imageSize);
    } else {
        EXPECT_TRUE(Untouched(d.fileInfo));
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, InfoImageSize,
                         testing::Values(SizeCase{64000, 22369, 24, RESULT_OK, 192000u * 22369u},
                                         SizeCase{64000, 22370, 24, RESULT_TOO_LARGE, 0},
                                         SizeCase{64000, 64000, 24, RESULT_TOO_LARGE, 0},
                                         SizeCase{64000, 64000, 8, RESULT_OK, 64000u * 64000u},
                                         SizeCase{64000, 64000, 9, RESULT_TOO_LARGE, 0},
                                         SizeCase{64000, 64000, 255, RESULT_TOO_LARGE, 0}));

TEST(Info, FailureLeavesTheDescriptionAlone) {
    for (const Bytes& file : {Bytes(11, 0), test::Cat({}), test::SimplePage(Shape(64001, 1, 1), {}),
                              test::SimplePage(Shape(16, 1, 16), {})}) {
        const Description d = Describe(file);
        EXPECT_LT(d.answer, 0);
        EXPECT_TRUE(Untouched(d.fileInfo));
        EXPECT_TRUE(d.stillOpen);
    }
}

TEST(Info, StateThatCannotBeHadIsANoMemoryAnswer) {
    test::TempDir dir;
    test::KernelFile opened(dir.Write("page.iff", PageOfWidth(16)));
    HostFileInfo fileInfo;
    std::memset(&fileInfo, UNTOUCHED_BYTE, sizeof fileInfo);
    InfoRequest request{};
    request.handle = opened.handle();
    request.fileInfo = &fileInfo;
    int32_t answer = 0;
    {
        test::NothrowAllocationFailure failFirst(1);
        answer = fltInfo(&request);
    }
    EXPECT_EQ(answer, RESULT_NO_MEMORY);
    EXPECT_TRUE(Untouched(fileInfo));
}

// Every file of the samples, as its manifest describes it.
struct SampleCase {
    const char* file;
    int32_t answer;
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t colorKind;
    const char* compressionName;
};

std::ostream& operator<<(std::ostream& out, const SampleCase& c) { return out << c.file; }

class InfoSamples : public testing::TestWithParam<SampleCase> {};

TEST_P(InfoSamples, MatchTheManifest) {
    SKIP_WITHOUT_SAMPLES();
    const SampleCase& c = GetParam();
    const Description d = DescribeFile(test::SamplePath(c.file));
    ASSERT_EQ(d.answer, c.answer);
    if (c.answer != RESULT_OK) {
        EXPECT_TRUE(Untouched(d.fileInfo));
        return;
    }
    EXPECT_EQ(d.fileInfo.format, FORMAT_ILBM);
    EXPECT_EQ(d.fileInfo.width, c.width);
    EXPECT_EQ(d.fileInfo.height, c.height);
    EXPECT_EQ(d.fileInfo.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(d.fileInfo.colorKind, c.colorKind);
    EXPECT_STREQ(d.fileInfo.compressionName, c.compressionName);
    EXPECT_EQ(d.fileInfo.pageNumber, 1u);
    EXPECT_EQ(d.fileInfo.pageCount, 1);
    EXPECT_EQ(d.fileInfo.imageSize, uint32_t(HostStride(c.bitsPerPixel, c.width) * c.height));
}

SampleCase Refused(const char* file, int32_t answer) { return {file, answer, 0, 0, 0, 0, ""}; }

const char* const RL = "Run Length";
const char* const STORED = "No Compression";

const std::vector<SampleCase> SAMPLES = {
    {"planes1-320x256-byterun1.iff", 1, 320, 256, 1, 0, RL},
    {"planes1-48x32-nocmap-stored.iff", 1, 48, 32, 1, 2, STORED},
    {"planes2-256x256-byterun1-oddformsize.iff", 1, 256, 256, 2, 0, RL},
    {"planes2-85x27-brush-mask2-grab.bsh", 1, 85, 27, 2, 0, RL},
    {"planes3-320x200-byterun1.iff", 1, 320, 200, 3, 0, RL},
    {"planes3-320x200-stored.iff", 1, 320, 200, 3, 0, STORED},
    {"planes3-266x309-brush-mask2-hires.iff", 1, 266, 309, 3, 0, RL},
    {"planes4-640x512-hires-byterun1.iff", 1, 640, 512, 4, 0, RL},
    {"planes5-320x256-crng-byterun1.iff", 1, 320, 256, 5, 0, RL},
    {"planes5-320x200-name-copyright-tiny.iff", 1, 320, 200, 5, 0, RL},
    {"ehb-320x400-lace-byterun1.iff", 1, 320, 400, 6, 0, RL},
    {"ehb-320x256-cmap64-not-halved.iff", 1, 320, 256, 6, 0, RL},
    {"ehb-131x131-cmap32-pchg.iff", 1, 131, 131, 6, 0, RL},
    {"planes8-380x200-hires-byterun1.iff", 1, 380, 200, 8, 0, RL},
    {"planes8-380x200-hires-stored.iff", 1, 380, 200, 8, 0, STORED},
    {"planes8-320x200-mask1-stencil.iff", 1, 320, 200, 8, 0, RL},
    {"planes8-896x860-large-anno-first.iff", 1, 896, 860, 8, 0, RL},
    {"ham6-256x256-byterun1.iff", 1, 256, 256, 24, 0, "Run Length + HAM6 "},
    {"ham6-320x400-lace-cmap32.iff", 1, 320, 400, 24, 0, "Run Length + HAM6 "},
    Refused("ham6-384x480-stored-trailing-garbage.iff", RESULT_NOT_THIS_FORMAT),
    {"ham6-16x4-sham-stored.ilbm", 1, 16, 4, 24, 0, "HAM6 "},
    {"ham8-131x131-byterun1.iff", 1, 131, 131, 24, 0, "Run Length + HAM8 "},
    {"ham8-320x256-cmap226.iff", 1, 320, 256, 24, 0, "Run Length + HAM8 "},
    {"ham5-131x131-byterun1.iff", 1, 131, 131, 24, 0, RL},
    {"rgb24-10x10-byterun1.iff", 1, 10, 10, 24, 1, RL},
    {"rgb24-16x16-stored.iff", 1, 16, 16, 24, 1, STORED},
    {"rgb24-640x640-byterun1-large.iff", 1, 640, 640, 24, 1, RL},
    {"rgba32-256x256-stored-metadata.iff", 1, 256, 256, 32, 0, STORED},
    {"rgb48-131x131-byterun1.iff", 1, 131, 131, 48, 0, RL},
    {"planes8-131x131-nocmap-cmyk.iff", 1, 131, 131, 8, 2, RL},
    {"planes4-320x200-atari-compression2.iff", 1, 320, 200, 4, 0, RL},
    Refused("palette-only-no-body.iff", RESULT_NOT_THIS_FORMAT),
    Refused("cat-2pages-rgb24-catsize-short.iff", RESULT_NOT_THIS_FORMAT),
    Refused("pbm-380x133-byterun1.iff", RESULT_NOT_THIS_FORMAT),
    Refused("acbm-320x200-3planes.acbm", RESULT_NOT_THIS_FORMAT),
    Refused("bad-truncated-bmhd.iff", RESULT_NOT_THIS_FORMAT),
    Refused("bad-missing-body-truncated.iff", RESULT_NOT_THIS_FORMAT),
    Refused("bad-cmap-size-field.iff", RESULT_NOT_THIS_FORMAT),
    Refused("bad-65535x65535.iff", RESULT_TOO_LARGE),
    Refused("bad-missing-bmhd.ilbm", RESULT_READ_FAILED),
};

INSTANTIATE_TEST_SUITE_P(Manifest, InfoSamples, testing::ValuesIn(SAMPLES));

// The manifest's only CAT has a size field 4 bytes short; mended, it holds two pages.
TEST(InfoSamples, CatWithItsSizeFieldMended) {
    SKIP_WITHOUT_SAMPLES();
    Bytes cat = test::ReadWholeFile(test::SamplePath("cat-2pages-rgb24-catsize-short.iff"));
    ASSERT_GT(cat.size(), 8u);
    const Bytes mendedSize = test::Be32(uint32_t(cat.size() - 8));
    std::copy(mendedSize.begin(), mendedSize.end(), cat.begin() + 4);
    for (uint32_t page : {1u, 2u, 3u}) {
        const Description d = Describe(cat, page);
        ASSERT_EQ(d.answer, RESULT_OK) << page;
        EXPECT_EQ(d.fileInfo.format, FORMAT_ILBM_CAT);
        EXPECT_EQ(d.fileInfo.pageCount, 2);
        EXPECT_EQ(d.fileInfo.pageNumber, page > 2 ? 2u : page);
        EXPECT_EQ(d.fileInfo.width, 131);
        EXPECT_EQ(d.fileInfo.height, 131);
        EXPECT_EQ(d.fileInfo.bitsPerPixel, 24);
        EXPECT_EQ(d.fileInfo.colorKind, 1);
        EXPECT_STREQ(d.fileInfo.compressionName, "Run Length");
    }
}

// The table above describes every file of the samples folder.
TEST(InfoSamples, TableCoversTheFolder) {
    SKIP_WITHOUT_SAMPLES();
    std::set<std::string> inFolder;
    for (const auto& entry : std::filesystem::directory_iterator(test::SamplePath(""))) {
        const std::string name = entry.path().filename().string();
        if (name != "MANIFEST.md") inFolder.insert(name);
    }
    std::set<std::string> inTable;
    for (const SampleCase& c : SAMPLES) inTable.insert(c.file);
    EXPECT_EQ(inTable, inFolder);
}

}  // namespace
