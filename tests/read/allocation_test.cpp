// Each buffer of the reading side that cannot be had, with its answer and
// nothing left allocated.
#include <gtest/gtest.h>

#include <vector>

#include "frame/protocol/result_codes.h"
#include "ilbm/read/read_messages.h"
#include "ilbm/read/read_state.h"
#include "tests/support/page_fixture.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using test::Bytes;

// Answers of ReadColorMap with the nth allocation failing, n = 1 to 12; the
// kernel's own allocations give a page no palette but do not fail the message.
std::vector<int32_t> ColorMapAnswers(bool ham, bool withCmap) {
    test::TempDir dir;
    test::KernelFile opened(dir.Write("cmap.bin", Bytes(8 + 48, 0x40)));
    std::vector<int32_t> failures;
    for (int nth = 1; nth <= 12; ++nth) {
        test::PageFixture page({.width = 16, .planes = 4, .ham = ham});
        page.info.colorKind = withCmap ? COLOR_KIND_PLANES : COLOR_KIND_DEFAULT_PALETTE;
        page.state.cmapOffset = withCmap ? 8 : 0;
        page.state.cmapSize = withCmap ? 48 : 0;
        HostPalette palette = nullptr;
        int32_t answer = 0;
        {
            test::NothrowAllocationFailure failure(nth);
            answer = ReadColorMap(opened.handle(), &page.info, &palette);
        }
        if (answer != RESULT_OK) {
            failures.push_back(answer);
            EXPECT_EQ(page.state.hamPalette, nullptr);
            // Without a CMAP the default palette is made before the base colours.
            EXPECT_EQ(palette != nullptr, !withCmap);
        }
        KernelFreePalette(palette);
        delete[] page.state.hamPalette;
    }
    return failures;
}

TEST(ReadColorMapAllocation, EachArrayHasItsAnswer) {
    EXPECT_EQ(ColorMapAnswers(true, false), (std::vector<int32_t>{RESULT_NO_WORK_MEMORY}));
    EXPECT_EQ(ColorMapAnswers(true, true),
              (std::vector<int32_t>{RESULT_NO_MEMORY, RESULT_NO_MEMORY}));
    EXPECT_EQ(ColorMapAnswers(false, true),
              (std::vector<int32_t>{RESULT_NO_MEMORY, RESULT_NO_MEMORY}));
}

TEST(BeginReadRowsAllocation, EveryTableFailsWithAllEmpty) {
    for (bool ham : {false, true}) {
        const int tables = ham ? 3 : 1;
        for (int nth = 1; nth <= tables + 1; ++nth) {
            SCOPED_TRACE(testing::Message() << "ham " << ham << ", allocation " << nth);
            test::PageFixture page({.width = 10, .planes = 6, .ham = ham});
            Bytes hostRow(size_t(page.info.stride)), encodedRow(size_t(page.info.encodedRowBytes));
            int32_t answer = 0;
            {
                test::NothrowAllocationFailure failure(nth);
                answer = BeginReadRows(0, &page.info, hostRow.data(), encodedRow.data());
            }
            EXPECT_EQ(answer, nth <= tables ? RESULT_NO_MEMORY : RESULT_OK);
            if (answer != RESULT_OK) {
                EXPECT_EQ(page.state.planeRows, nullptr);
                EXPECT_EQ(page.state.hamPixels, nullptr);
                EXPECT_EQ(page.state.hamIndexRow, nullptr);
            }
            EndReadRows(0, &page.info, hostRow.data(), encodedRow.data());
        }
    }
}

TEST(UnpackByteRun1RowAllocation, NoReadAheadLeavesTheFileAlone) {
    test::TempDir dir;
    test::KernelFile opened(dir.Write("row.bin", {0xFF, 0xAA}));
    test::PageFixture page({.width = 16, .planes = 1, .compression = 1});
    Bytes row(2, 0xEE);
    test::NothrowAllocationFailure failure(1);
    EXPECT_EQ(UnpackByteRun1Row(&page.info, opened.handle(), row.data(), 2), RESULT_NO_WORK_MEMORY);
    EXPECT_EQ(row, Bytes(2, 0xEE));
    EXPECT_EQ(opened.Position(), 0);
}

}  // namespace
