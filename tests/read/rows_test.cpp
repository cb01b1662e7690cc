#include <gtest/gtest.h>

#include <vector>

#include "frame/protocol/result_codes.h"
#include "ilbm/read/read_messages.h"
#include "ilbm/read/read_state.h"
#include "tests/support/page_fixture.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using test::Bytes;

constexpr uint8_t UNTOUCHED = 0xEE;

// The buffers of a load and the row tables built over them.
struct RowSequence {
    test::PageFixture page;
    Bytes hostRow;
    Bytes encodedRow;

    explicit RowSequence(const test::PageShape& shape)
        : page(shape),
          hostRow(size_t(page.info.stride), UNTOUCHED),
          encodedRow(size_t(page.info.encodedRowBytes)) {
        if (shape.ham) {
            page.state.hamPalette = new uint8_t[8]{0, 0, 0, 0, 0x56, 0x34, 0x12, 0};
            page.state.hamPaletteEntries = 2;
        }
        EXPECT_EQ(BeginReadRows(0, &page.info, hostRow.data(), encodedRow.data()), RESULT_OK);
    }
    ~RowSequence() {
        EXPECT_EQ(EndReadRows(0, &page.info, hostRow.data(), encodedRow.data()), RESULT_OK);
        EXPECT_EQ(page.state.planeRows, nullptr);
        EXPECT_EQ(page.state.hamPixels, nullptr);
        EXPECT_EQ(page.state.hamIndexRow, nullptr);
        EXPECT_EQ(page.state.hamPalette, nullptr);
    }
    int32_t Read(int32_t handle) {
        return ReadRow(handle, &page.info, hostRow.data(), encodedRow.data(), 1);
    }
};

TEST(BeginReadRows, HamTablesPointAtPixelsAndPlaneRows) {
    RowSequence rows({.width = 10, .planes = 6, .ham = true});
    const IlbmReadState& state = rows.page.state;
    for (int x = 0; x < 10; ++x) EXPECT_EQ(state.hamPixels[x], rows.hostRow.data() + 3 * x);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(state.planeRows[k], rows.encodedRow.data() + 2 * k);
    EXPECT_NE(state.hamIndexRow, nullptr);
}

TEST(BeginReadRows, MaskPlaneHasNoEntry) {
    RowSequence rows({.width = 32, .planes = 4, .masking = 1});
    ASSERT_EQ(rows.page.info.encodedRowBytes, 20);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(rows.page.state.planeRows[k], rows.encodedRow.data() + 4 * k);
    EXPECT_EQ(rows.page.state.hamPixels, nullptr);
}

TEST(ReadRow, StoredRowWithMaskPlane) {
    const std::vector<uint32_t> pixels = {1,  2,  3,  4,  5, 6,  7,  8,  9,  10, 11,
                                          12, 13, 14, 15, 0, 15, 14, 13, 12, 11, 10,
                                          9,  8,  7,  6,  5, 4,  3,  2,  1,  0};
    Bytes file = test::PlanarRows({pixels}, 32, 4);
    file.insert(file.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0x99});
    test::TempDir dir;
    test::KernelFile opened(dir.Write("rows.bin", file));
    RowSequence rows({.width = 32, .planes = 4, .masking = 1});
    EXPECT_EQ(rows.Read(opened.handle()), RESULT_OK);
    EXPECT_EQ(rows.hostRow, test::PackPixels(pixels, 4, 16));
    EXPECT_EQ(opened.Position(), 20);
}

TEST(ReadRow, HamRowThroughThePixelTable) {
    // Width 5: the stride is 16, so one byte after the last pixel is not written.
    const std::vector<uint32_t> codes = {0x01, 0x2F, 0x1A, 0x30, 0x00};
    test::TempDir dir;
    test::KernelFile opened(dir.Write("ham.bin", test::PlanarRows({codes}, 5, 6)));
    RowSequence rows({.width = 5, .planes = 6, .ham = true});
    EXPECT_EQ(rows.Read(opened.handle()), RESULT_OK);
    EXPECT_EQ(rows.hostRow, (Bytes{0x56, 0x34, 0x12, 0x56, 0x34, 0xF2, 0xA6, 0x34, 0xF2, 0xA6, 0x04,
                                   0xF2, 0, 0, 0, UNTOUCHED}));
}

struct FailedRowCase {
    const char* name;
    uint8_t compression;
    Bytes file;
    int32_t answer;
};

// A row that fails leaves the host row as it was.
TEST(ReadRow, FailedRowsLeaveTheHostRow) {
    const FailedRowCase cases[] = {
        {"stored row cut by the end of the file", 0, {0x12, 0x34, 0x56}, RESULT_READ_FAILED},
        {"stored row at the end of the file", 0, {}, RESULT_READ_FAILED},
        {"compressed row at the end of the file", 1, {}, RESULT_NO_MORE_DATA},
        {"compressed row overrunning", 1, {0x04, 1, 2, 3, 4, 5}, RESULT_NOT_THIS_FORMAT},
        {"compressed row cut", 1, {0x01, 1, 2}, RESULT_INPUT_ENDED_IN_ROW},
    };
    test::TempDir dir;
    for (const FailedRowCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::KernelFile opened(dir.Write("row.bin", c.file));
        RowSequence rows({.width = 16, .planes = 2, .compression = c.compression});
        EXPECT_EQ(rows.Read(opened.handle()), c.answer);
        EXPECT_EQ(rows.hostRow, Bytes(4, UNTOUCHED));
    }
}

}  // namespace
