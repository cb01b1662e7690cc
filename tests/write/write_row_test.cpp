// WriteRow: host rows spread over bit-planes, padding bits included, and each
// plane row compressed by itself into one write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ilbm/write/write_messages.h"
#include "ilbm/write/write_state.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/write_fixture.h"

namespace {

using test::Bytes;
using test::Concat;

Bytes Repeat(const Bytes& bytes, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

struct RowCase {
    const char* name;
    int32_t bitsPerPixel;
    int32_t width;
    Bytes hostRow;     // Stride() bytes, padding included
    Bytes planeRows;   // plane 0 first
    Bytes compressed;  // what reaches the file
};
// Printed by its name: the record's padding holds no value.
void PrintTo(const RowCase& c, std::ostream* out) { *out << c.name; }

class WriteRowLayout : public testing::TestWithParam<RowCase> {};

TEST_P(WriteRowLayout, PlanesAndCompressedBytes) {
    const RowCase& c = GetParam();
    test::WritePageFixture page(c.bitsPerPixel, c.width);
    ASSERT_EQ(c.hostRow.size(), size_t(page.info.stride));
    test::WriteFile file;
    Bytes encodedRow(size_t(page.info.encodedRowBytes), 0xEE);  // cleared by WriteRow
    ASSERT_EQ(WriteRow(file.handle(), &page.info, c.hostRow.data(), encodedRow.data()), 1);
    EXPECT_EQ(encodedRow, c.planeRows);
    EXPECT_EQ(file.Content(), c.compressed);
    EXPECT_EQ(page.state.bodyBytesWritten, int64_t(c.compressed.size()));
}

// Plane rows of the 24-bit pixel blue 01, green 02, red 03 followed by padding
// byte 80, whose top bit becomes pixel 1's highest bit (plane 23).
Bytes TrueColourPlanes() {
    Bytes planes(24 * 2, 0);
    for (int plane : {0, 1, 9, 16}) planes[size_t(plane) * 2] = 0x80;
    planes[23 * 2] = 0x40;
    return planes;
}

const Bytes LITERAL_80 = {0x01, 0x80, 0x00};
const Bytes ZERO_RUN = {0xFF, 0x00};

INSTANTIATE_TEST_SUITE_P(
    Rows, WriteRowLayout,
    testing::Values(
        RowCase{"FourBitsOneToFifteenThenZero", 4, 16,
                {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0},
                {0xAA, 0xAA, 0x66, 0x66, 0x1E, 0x1E, 0x01, 0xFE},
                {0xFF, 0xAA, 0xFF, 0x66, 0xFF, 0x1E, 0x01, 0x01, 0xFE}},
        RowCase{"OneBitAlternatingWithPaddingIgnored", 1, 16, {0xAA, 0xAA, 0x5C, 0x3F},
                {0xAA, 0xAA}, {0xFF, 0xAA}},
        // Padding bits beyond the width but inside the plane row are kept.
        RowCase{"OneBitPaddingInsideThePlaneRow", 1, 3, {0xE5, 0x80, 0x00, 0x00},
                {0xE5, 0x80}, {0x01, 0xE5, 0x80}},
        // Each plane row compressed alone: 01 80 00 or FF 00 per plane.
        RowCase{"TrueColourOnePixelWithPadding", 24, 1, {0x01, 0x02, 0x03, 0x80},
                TrueColourPlanes(),
                Concat({Repeat(LITERAL_80, 2), Repeat(ZERO_RUN, 7), LITERAL_80,
                        Repeat(ZERO_RUN, 6), LITERAL_80, Repeat(ZERO_RUN, 6),
                        {0x01, 0x40, 0x00}})},
        // Pixels of 3 bits straddle bytes: values 7, 0, 5, 2, 1, 6 then padding.
        RowCase{"ThreeBitsStraddleBytes", 3, 6, {0xE2, 0xA3, 0x80, 0x00},
                {0xA8, 0x00, 0x94, 0x00, 0xA4, 0x00},
                {0x01, 0xA8, 0x00, 0x01, 0x94, 0x00, 0x01, 0xA4, 0x00}},
        RowCase{"NoPixels", 8, 0, {}, {}, {}}),
    [](const testing::TestParamInfo<RowCase>& info) { return std::string(info.param.name); });

TEST(WriteRow, RowsFollowEachOtherAndAreCounted) {
    test::WritePageFixture page(1, 16);
    test::WriteFile file({0x99});
    Bytes encodedRow(2);
    const Bytes rows[] = {{0x00, 0x00, 0, 0}, {0x01, 0x02, 0, 0}};
    for (const Bytes& row : rows) {
        ASSERT_EQ(WriteRow(file.handle(), &page.info, row.data(), encodedRow.data()), 1);
    }
    EXPECT_EQ(file.Content(), (Bytes{0x99, 0xFF, 0x00, 0x01, 0x01, 0x02}));
    EXPECT_EQ(page.state.bodyBytesWritten, 5);
}

TEST(WriteRow, FailedWriteAnswersPageNotWrittenAndCountsNothing) {
    test::WritePageFixture page(4, 16);
    test::WriteFile file({}, /*readOnly=*/true);
    Bytes encodedRow(size_t(page.info.encodedRowBytes));
    const Bytes row(8, 0x12);
    EXPECT_EQ(WriteRow(file.handle(), &page.info, row.data(), encodedRow.data()), -1);
    EXPECT_EQ(page.state.bodyBytesWritten, 0);
}

}  // namespace
