// Files the fuzz targets found, each loaded as it was when it was found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "frame/filter_api.h"
#include "frame/protocol/format_info.h"
#include "tests/robustness/robustness_host.h"
#include "tests/support/multipage_host.h"
#include "tests/support/temp_dir.h"

namespace {

std::string RegressionPath(const std::string& name) {
    return std::string(ILBM_REGRESSIONS_DIR) + "/" + name;
}

struct Regression {
    const char* file;
    int32_t pageCount;
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t rowsTaken;   // the host ends the load (answering 0) after these rows
    int32_t loadAnswer;
};

void PrintTo(const Regression& regression, std::ostream* out) { *out << regression.file; }

constexpr Regression REGRESSIONS[] = {
    // A HAM page of 0 planes: 60932 × 5120 pixels of base colour 0 out of no
    // row bytes at all; the fuzz host timed out taking all of them.
    {"ham-0-planes-rows-from-nothing.iff", 1, 60932, 5120, 24, 3, 0},
    // A container whose walk ends 8 bytes before its end (its size field says so).
    {"cat-8-byte-tail.iff", 1, 16, 4, 1, INT32_MAX, 1},
};

class Regressions : public testing::TestWithParam<Regression> {};

TEST_P(Regressions, DescribesAndLoads) {
    const Regression& r = GetParam();
    const std::string path = RegressionPath(r.file);
    HostFileInfo info{};
    ASSERT_EQ(test::FltInfoOf(path, 1, &info), 1);
    EXPECT_EQ(info.pageCount, r.pageCount);
    EXPECT_EQ(info.width, r.width);
    EXPECT_EQ(info.height, r.height);
    EXPECT_EQ(info.bitsPerPixel, r.bitsPerPixel);
    const int64_t stride = HostStride(info.bitsPerPixel, info.width);
    const test::PageDigest loaded = test::LoadDigest(path, 1, stride, r.rowsTaken);
    EXPECT_EQ(loaded.answer, r.loadAnswer);
    EXPECT_EQ(loaded.rowsDelivered, std::min(r.rowsTaken, r.height));
}

INSTANTIATE_TEST_SUITE_P(Regressions, Regressions, testing::ValuesIn(REGRESSIONS),
                         [](const testing::TestParamInfo<Regression>& info) {
                             std::string name = info.param.file;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

TEST(Regressions, HamPageOfNoPlanesIsBaseColourZero) {
    const std::string path = RegressionPath("ham-0-planes-rows-from-nothing.iff");
    const int64_t stride = HostStride(24, 60932);
    const test::PageDigest loaded = test::LoadDigest(path, 1, stride, 1);
    // The file's colour map begins with black.
    EXPECT_EQ(loaded.firstRow, std::vector<uint8_t>(size_t(stride), 0));
}

// A save cannot put a page after the tail, where the walk would read the tail
// as a member: it is refused and the file left byte for byte as it was.
TEST(Regressions, SaveIntoCatWithTailIsRefusedAndLosesNothing) {
    test::TempDir dir;
    const std::string path = dir.File("tail.iff");
    const test::Bytes original = test::ReadWholeFile(RegressionPath("cat-8-byte-tail.iff"));
    test::WriteWholeFile(path, original);
    const test::PageDigest page = test::DescribedLoadDigest(path, 1);
    ASSERT_EQ(page.answer, 1);
    const test::PagePicture added{16, 2, 1, 5};
    for (uint32_t flags : {0u, SAVE_PAGE_INSERT, SAVE_PAGE_REPLACE}) {
        EXPECT_EQ(test::SaveImage(path, added, FORMAT_ILBM_CAT, flags, 1), -7) << flags;
        EXPECT_EQ(test::ReadWholeFile(path), original) << flags;
    }
    EXPECT_EQ(test::DescribedLoadDigest(path, 1), page);
}

}  // namespace
