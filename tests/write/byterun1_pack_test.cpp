// The ByteRun1 compressor's group rules, and PackByteRun1Row's one write per row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ilbm/write/write_messages.h"
#include "ilbm/write/write_state.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/write_fixture.h"

namespace {

using test::Bytes;

Bytes Encode(const Bytes& row) {
    Bytes output(ByteRun1Bound(row.size()), 0xEE);
    output.resize(EncodeByteRun1(row.data(), row.size(), output.data()));
    return output;
}

Bytes Times(size_t count, uint8_t byte) { return Bytes(count, byte); }

// count bytes in which no two neighbours are equal.
Bytes Distinct(size_t count) {
    Bytes row(count);
    for (size_t i = 0; i < count; ++i) row[i] = uint8_t(i % 251);
    return row;
}

struct Case {
    Bytes row;
    Bytes compressed;
};

TEST(EncodeByteRun1, FollowsTheGroupRules) {
    const std::vector<Case> cases = {
        {{0x00, 0x00}, {0xFF, 0x00}},
        {{0x01, 0x02}, {0x01, 0x01, 0x02}},
        {{0xFF, 0xFF, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0x00}},
        {{0x01, 0x01, 0x02, 0x02}, {0xFF, 0x01, 0xFF, 0x02}},
        {{0x01, 0x02, 0x02, 0x03}, {0x00, 0x01, 0xFF, 0x02, 0x00, 0x03}},
        {{0x01, 0x02, 0x03, 0x03}, {0x03, 0x01, 0x02, 0x03, 0x03}},
        {{0x05, 0x05, 0x05, 0x06}, {0xFE, 0x05, 0x00, 0x06}},
        {{0x01, 0x02, 0x03, 0x03, 0x03, 0x04}, {0x01, 0x01, 0x02, 0xFE, 0x03, 0x00, 0x04}},
        {{0x07, 0x08, 0x08, 0x09, 0x09, 0x09, 0x09, 0x09, 0x01, 0x02},
         {0x00, 0x07, 0xFF, 0x08, 0xFC, 0x09, 0x01, 0x01, 0x02}},
        {Times(128, 0xAA), {0x81, 0xAA}},
        {Times(129, 0xAA), {0x81, 0xAA, 0x00, 0xAA}},
        {Times(130, 0xAA), {0x81, 0xAA, 0xFF, 0xAA}},
        {Times(131, 0xAA), {0x81, 0xAA, 0xFE, 0xAA}},
        {Times(256, 0x00), {0x81, 0x00, 0x81, 0x00}},
        {{}, {}},
        // Never written for a file row (whole words), but a lone byte is still a group.
        {{0x42}, {0x00, 0x42}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Encode(c.row), c.compressed) << "row of " << c.row.size() << " bytes";
    }
}

// Literal stretches are cut into groups of 127; only a row's last group holds 128.
TEST(EncodeByteRun1, LiteralGroupLengths) {
    struct Groups {
        size_t rowBytes;
        std::vector<size_t> groups;
    };
    for (const Groups& c : {Groups{128, {128}}, Groups{129, {128, 1}}, Groups{130, {127, 3}},
                            Groups{200, {127, 73}}, Groups{256, {127, 128, 1}}}) {
        const Bytes row = Distinct(c.rowBytes);
        Bytes expected;
        size_t at = 0;
        for (size_t length : c.groups) {
            expected.push_back(uint8_t(length - 1));
            expected.insert(expected.end(), row.begin() + long(at),
                            row.begin() + long(at + length));
            at += length;
        }
        EXPECT_EQ(Encode(row), expected) << c.rowBytes << " distinct bytes";
    }
}

TEST(PackByteRun1Row, WritesTheCompressedRowAtThePosition) {
    test::WriteFile file({0x11, 0x22});
    const Bytes row = {0x07, 0x08, 0x08, 0x09, 0x09, 0x09, 0x09, 0x09, 0x01, 0x02};
    ASSERT_EQ(PackByteRun1Row(file.handle(), row.data(), int32_t(row.size())), 1);
    EXPECT_EQ(file.Content(), test::Concat({{0x11, 0x22}, Encode(row)}));
}

// An empty row writes nothing at all: a zero-length write would cut the file.
TEST(PackByteRun1Row, EmptyRowLeavesTheFileAlone) {
    test::WriteFile file({0x11, 0x22, 0x33});
    KernelSeek(file.handle(), 1, KERNEL_SEEK_START);
    ASSERT_EQ(PackByteRun1Row(file.handle(), nullptr, 0), 1);
    EXPECT_EQ(file.Content(), (Bytes{0x11, 0x22, 0x33}));
}

TEST(PackByteRun1Row, FailedWriteAnswersPageNotWritten) {
    test::WriteFile file({}, /*readOnly=*/true);
    const Bytes row = {0x01, 0x02};
    EXPECT_EQ(PackByteRun1Row(file.handle(), row.data(), 2), -1);
}

}  // namespace
