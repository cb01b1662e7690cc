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
using test::Concat;

constexpr uint8_t UNTOUCHED = 0xEE;
// Bytes after a row's input that must not be consumed.
const Bytes MORE = {0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55};

struct UnpackCase {
    Bytes file;
    int32_t answer;
    Bytes produced;
    int32_t position;
};

// A 1-plane page of width 16: encodedRowBytes 2.
TEST(UnpackByteRun1Row, DecodesOneRowAndRestsAfterItsLastGroup) {
    const UnpackCase cases[] = {
        {Concat({{0xFF, 0xAA, 0x01}, MORE}), RESULT_OK, {0xAA, 0xAA}, 2},
        {Concat({{0x01, 0x12, 0x34}, MORE}), RESULT_OK, {0x12, 0x34}, 3},
        {Concat({{0x00, 0x12, 0x00, 0x34}, MORE}), RESULT_OK, {0x12, 0x34}, 4},
        {Concat({{0x80, 0xFF, 0xAA}, MORE}), RESULT_OK, {0xAA, 0xAA}, 3},
        {Concat({{0xFE, 0xAA}, MORE}), RESULT_NOT_THIS_FORMAT, {}, 0},
        {Concat({{0x02, 0x12, 0x34, 0x56}, MORE}), RESULT_NOT_THIS_FORMAT, {}, 0},
        {Concat({{0x00, 0x12, 0xFE, 0x34}, MORE}), RESULT_NOT_THIS_FORMAT, {0x12}, 2},
        {{0x01, 0x12}, RESULT_INPUT_ENDED_IN_ROW, {}, 0},
        {{0x00, 0x12}, RESULT_INPUT_ENDED_IN_ROW, {0x12}, 2},
        {{}, RESULT_NO_MORE_DATA, {}, 0},
    };
    test::TempDir dir;
    for (const UnpackCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.file));
        test::KernelFile file(dir.Write("row.bin", c.file));
        test::PageFixture page({.width = 16, .planes = 1, .compression = 1});
        Bytes row(2, UNTOUCHED);
        EXPECT_EQ(UnpackByteRun1Row(&page.info, file.handle(), row.data(), 2), c.answer);
        Bytes expected = c.produced;
        expected.resize(2, UNTOUCHED);
        EXPECT_EQ(row, expected);
        EXPECT_EQ(file.Position(), c.position);
    }
}

TEST(UnpackByteRun1Row, EachRowStartsWhereThePreviousEnded) {
    test::TempDir dir;
    test::KernelFile file(dir.Write("rows.bin", {0xFF, 0xAA, 0x01, 0x12, 0x34, 0xFE}));
    test::PageFixture page({.width = 16, .planes = 1, .compression = 1});
    Bytes row(2);
    ASSERT_EQ(UnpackByteRun1Row(&page.info, file.handle(), row.data(), 2), RESULT_OK);
    EXPECT_EQ(row, (Bytes{0xAA, 0xAA}));
    ASSERT_EQ(UnpackByteRun1Row(&page.info, file.handle(), row.data(), 2), RESULT_OK);
    EXPECT_EQ(row, (Bytes{0x12, 0x34}));
    EXPECT_EQ(file.Position(), 5);
}

// Literal groups of one byte double a row; with a mask plane the file row is
// longer than the planes that become pixels, and must still fit the read-ahead.
TEST(UnpackByteRun1Row, MaskedRowOfSingleByteLiteralsFits) {
    test::PageFixture page({.width = 160, .planes = 1, .masking = 1, .compression = 1});
    ASSERT_EQ(page.info.encodedRowBytes, 40);
    Bytes input;
    Bytes expected;
    for (int i = 0; i < 40; ++i) {
        input.push_back(0x00);
        input.push_back(uint8_t(i + 1));
        expected.push_back(uint8_t(i + 1));
    }
    test::TempDir dir;
    test::KernelFile file(dir.Write("row.bin", input));
    Bytes row(40);
    EXPECT_EQ(UnpackByteRun1Row(&page.info, file.handle(), row.data(), 40), RESULT_OK);
    EXPECT_EQ(row, expected);
    EXPECT_EQ(file.Position(), 80);
}

TEST(UnpackByteRun1Row, RowOfNoBytesNeedsNoInput) {
    test::TempDir dir;
    test::KernelFile file(dir.Write("empty.bin", {}));
    test::PageFixture page({.width = 0, .planes = 4, .compression = 1});
    EXPECT_EQ(UnpackByteRun1Row(&page.info, file.handle(), nullptr, 0), RESULT_OK);
    EXPECT_EQ(file.Position(), 0);
}

TEST(UnpackByteRun1Row, FailedReadAnswersReadFailed) {
    test::PageFixture page({.width = 16, .planes = 1, .compression = 1});
    Bytes row(2, UNTOUCHED);
    EXPECT_EQ(UnpackByteRun1Row(&page.info, -1, row.data(), 2), RESULT_READ_FAILED);
    EXPECT_EQ(row, Bytes(2, UNTOUCHED));
}

struct DecodeCase {
    Bytes input;
    size_t length;
    int32_t answer;
    Bytes produced;
    size_t consumed;
};

TEST(DecodeByteRun1, GroupLimitsAndBoundaries) {
    Bytes literal128 = {0x7F};
    for (int i = 0; i < 128; ++i) literal128.push_back(uint8_t(i));
    Bytes literal128Out(literal128.begin() + 1, literal128.end());
    const DecodeCase cases[] = {
        // Groups run across plane rows: one run of four, or two runs of two.
        {{0xFD, 0x00}, 4, RESULT_OK, {0, 0, 0, 0}, 2},
        {{0xFF, 0x00, 0xFF, 0x00}, 4, RESULT_OK, {0, 0, 0, 0}, 4},
        {literal128, 128, RESULT_OK, literal128Out, 129},
        {{0x81, 0x07}, 128, RESULT_OK, Bytes(128, 0x07), 2},
        {{0x81, 0x07}, 127, RESULT_NOT_THIS_FORMAT, {}, 0},
        // Headers of 0x80 only: the input runs out, the decoding still ends.
        {Bytes(50, 0x80), 4, RESULT_INPUT_ENDED_IN_ROW, {}, 50},
        {{0x12}, 0, RESULT_OK, {}, 0},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        Bytes out(c.length + 1, UNTOUCHED);
        size_t consumed = 999;
        EXPECT_EQ(DecodeByteRun1(c.input.data(), c.input.size(), out.data(), c.length, &consumed),
                  c.answer);
        Bytes expected = c.produced;
        expected.resize(c.length + 1, UNTOUCHED);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(consumed, c.consumed);
    }
}

}  // namespace
