// FinishPage: both sizes measured, padded and written in place.
#include <gtest/gtest.h>

#include <vector>

#include "ilbm/write/write_messages.h"
#include "ilbm/write/write_state.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/write_fixture.h"

namespace {

using test::Be32;
using test::Bytes;
using test::Concat;
using test::Text;

// A 24-bit page of 16 × 1 (no colour map) after a 12-byte prefix, one row written.
struct OpenPage {
    test::WritePageFixture page{24, 16};
    test::WriteFile file{Bytes(12, 0x33)};

    explicit OpenPage(const Bytes& hostRow) {
        EXPECT_EQ(WritePageHeader(file.handle(), &page.info), 1);
        EXPECT_EQ(BeginBody(file.handle(), &page.info), 1);
        Bytes encodedRow(size_t(page.info.encodedRowBytes));
        EXPECT_EQ(WriteRow(file.handle(), &page.info, hostRow.data(), encodedRow.data()), 1);
    }
};

// Plane 0 gets 01 80 00 (odd), the 23 others FF 00: 49 bytes and a pad byte.
TEST(FinishPage, OddBodyIsPaddedAndBothSizesCountThePad) {
    Bytes hostRow(48, 0);
    hostRow[2] = 0x01;  // red bit 0 of pixel 0
    OpenPage open(hostRow);
    ASSERT_EQ(FinishPage(open.file.handle(), &open.page.info), 1);
    EXPECT_EQ(open.file.Position(), 12 + 8);
    const Bytes content = open.file.Content();
    ASSERT_EQ(content.size(), 12u + 40u + 8u + 50u);
    EXPECT_EQ(Bytes(content.begin() + 12, content.begin() + 20), Concat({Text("FORM"), Be32(90)}));
    EXPECT_EQ(Bytes(content.begin() + 52, content.begin() + 60), Concat({Text("BODY"), Be32(50)}));
    EXPECT_EQ(content[60], 0x01);
    EXPECT_EQ(content.back(), 0x00);
}

// The rows must end where the bytes written say; otherwise nothing is patched.
TEST(FinishPage, EndElsewhereThanTheRowsWrittenAnswersPageNotWritten) {
    OpenPage open(Bytes(48, 0));
    const Bytes before = open.file.Content();
    open.page.state.bodyBytesWritten += 2;
    EXPECT_EQ(FinishPage(open.file.handle(), &open.page.info), -1);
    EXPECT_EQ(open.file.Content(), before);
}

TEST(FinishPage, FailedSizeWriteAnswersPageNotWritten) {
    OpenPage open(Bytes(48, 0));
    const int32_t position = open.file.Position();
    open.file.Close();
    // The same state over a handle that takes no writes.
    test::WriteFile readOnly(Bytes(size_t(position), 0), /*readOnly=*/true);
    EXPECT_EQ(FinishPage(readOnly.handle(), &open.page.info), -1);
}

}  // namespace
