#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ilbm/read/read_messages.h"
#include "ilbm/read/read_state.h"
#include "tests/support/page_fixture.h"
#include "tests/support/ilbm_builder.h"

namespace {

using test::Bytes;

// Converts one file row (the plane rows back to back) into a host row of the stride.
Bytes ConvertRow(test::PageFixture& page, const Bytes& fileRow) {
    std::vector<uint8_t*> planeRows;
    Bytes planes = fileRow;
    for (int k = 0; k < BmhdPlanes(page.state); ++k) {
        planeRows.push_back(planes.data() + size_t(k) * size_t(page.info.planeRowBytes));
    }
    Bytes row(size_t(page.info.stride), 0xEE);
    PlanesToPixels(&page.info, row.data(), page.info.stride, planeRows.data());
    return row;
}

struct PlanesCase {
    int32_t planes;
    int32_t width;
    Bytes fileRow;
    Bytes hostRow;
};

TEST(PlanesToPixels, PacksThePlanesOfEachPosition) {
    Bytes planes24(24 * 2, 0);
    for (int k : {0, 1, 9, 16}) planes24[size_t(k) * 2] = 0x80;
    planes24[23 * 2] = 0x40;
    const PlanesCase cases[] = {
        {1, 16, {0xAA, 0xAA}, {0xAA, 0xAA, 0x00, 0x00}},
        {4, 16, {0xAA, 0xAA, 0x66, 0x66, 0x1E, 0x1E, 0x01, 0xFE},
         {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}},
        // Pixels of 5 bits cross byte boundaries: 31, 0, 31.
        {5, 3, {0xA0, 0, 0xA0, 0, 0xA0, 0, 0xA0, 0, 0xA0, 0}, {0xF8, 0x3E, 0x00, 0x00}},
        // The plane row runs out before the output.
        {1, 40, Bytes(6, 0xFF), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        // Position 1 lies beyond the width and is cut after its first byte.
        {24, 1, planes24, {0x01, 0x02, 0x03, 0x80}},
    };
    for (const PlanesCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.planes << " planes, width " << c.width);
        test::PageFixture page({.width = c.width, .planes = c.planes});
        EXPECT_EQ(ConvertRow(page, c.fileRow), c.hostRow);
    }
}

TEST(PlanesToPixels, NoPlanesGiveZeroBytes) {
    test::PageFixture page({.width = 16, .planes = 0});
    Bytes row(4, 0xEE);
    PlanesToPixels(&page.info, row.data(), 4, nullptr);
    EXPECT_EQ(row, Bytes(4, 0));
}

// Every depth a page can have against the stream rule, on random pixels.
TEST(PlanesToPixels, EveryDepthGivesThePackedPixelValues) {
    std::mt19937 rng(7);
    for (int planes : {1, 2, 3, 4, 5, 6, 7, 8, 12, 24, 32}) {
        for (int width : {1, 7, 16, 17, 33, 100}) {
            SCOPED_TRACE(testing::Message() << planes << " planes, width " << width);
            std::vector<uint32_t> pixels(static_cast<size_t>(width));
            for (uint32_t& value : pixels) {
                value = planes == 32 ? uint32_t(rng()) : uint32_t(rng()) & ((1u << planes) - 1);
            }
            test::PageFixture page({.width = width, .planes = planes});
            const Bytes fileRow = test::PlanarRows({pixels}, uint16_t(width), planes);
            EXPECT_EQ(ConvertRow(page, fileRow),
                      test::PackPixels(pixels, planes, size_t(page.info.stride)));
        }
    }
}

TEST(ExtractPixelBits, ReadsPixelsOfAnyWidthUpTo8) {
    const Bytes row = {0xAF, 0xC0};
    EXPECT_EQ(ExtractPixelBits(row.data(), 0, 6), 0x2B);
    EXPECT_EQ(ExtractPixelBits(row.data(), 1, 6), 0x3C);
    EXPECT_EQ(ExtractPixelBits(row.data(), 1, 0), 0);
    std::mt19937 rng(3);
    for (int bits = 1; bits <= 8; ++bits) {
        std::vector<uint32_t> values(19);
        for (uint32_t& value : values) value = uint32_t(rng()) & ((1u << bits) - 1);
        const Bytes packed = test::PackPixels(values, bits, 19);
        for (int32_t i = 0; i < 19; ++i) {
            EXPECT_EQ(ExtractPixelBits(packed.data(), i, bits), values[size_t(i)])
                << bits << " bits, pixel " << i;
        }
    }
}

}  // namespace
