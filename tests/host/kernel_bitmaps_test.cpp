// Colour order changes of host bitmaps: 24-bit pixels rearranged in place between
// blue, green, red and red, green, blue; other depths only relabelled.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/kernel.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Two rows of two 24-bit pixels, each row padded to 8 bytes.
const Bytes BGR_ROWS = {1, 2, 3, 4, 5, 6, 0xa1, 0xa2, 7, 8, 9, 10, 11, 12, 0xb1, 0xb2};
const Bytes RGB_ROWS = {3, 2, 1, 6, 5, 4, 0xa1, 0xa2, 9, 8, 7, 12, 11, 10, 0xb1, 0xb2};

HostBitmap Bitmap(Bytes& pixels, int32_t bitsPerPixel, int32_t colorOrder) {
    HostBitmap bitmap{};
    bitmap.structSize = sizeof(HostBitmap);
    bitmap.width = 2;
    bitmap.height = 2;
    bitmap.bitsPerPixel = bitsPerPixel;
    bitmap.bytesPerLine = 8;
    bitmap.pixels = pixels.empty() ? nullptr : pixels.data();
    bitmap.colorOrder = colorOrder;
    return bitmap;
}

TEST(ChangeColorOrder, SwapsBlueAndRedOfEveryPixelAndBack) {
    Bytes pixels = BGR_ROWS;
    HostBitmap bitmap = Bitmap(pixels, 24, KERNEL_COLOR_ORDER_BGR);
    EXPECT_EQ(KernelChangeColorOrder(0, &bitmap, KERNEL_COLOR_ORDER_RGB), 1);
    EXPECT_EQ(bitmap.colorOrder, KERNEL_COLOR_ORDER_RGB);
    EXPECT_EQ(pixels, RGB_ROWS);  // the padding untouched
    EXPECT_EQ(KernelChangeColorOrder(0, &bitmap, KERNEL_COLOR_ORDER_BGR), 1);
    EXPECT_EQ(bitmap.colorOrder, KERNEL_COLOR_ORDER_BGR);
    EXPECT_EQ(pixels, BGR_ROWS);
}

struct OrderCase {
    const char* name;
    int32_t bitsPerPixel;
    int32_t from;
    int32_t to;
    int32_t answer;
    int32_t orderAfter;
    bool swapped;
};

// Printed by its name: the record's padding holds no value.
void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class ChangeColorOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ChangeColorOrderTest, RearrangesOnlyWhatNeedsIt) {
    const OrderCase& c = GetParam();
    Bytes pixels = BGR_ROWS;
    HostBitmap bitmap = Bitmap(pixels, c.bitsPerPixel, c.from);
    EXPECT_EQ(KernelChangeColorOrder(0, &bitmap, c.to), c.answer);
    EXPECT_EQ(bitmap.colorOrder, c.orderAfter);
    EXPECT_EQ(pixels, c.swapped ? RGB_ROWS : BGR_ROWS);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeColorOrderTest,
    ::testing::Values(OrderCase{"RgbToBgr", 24, 1, 0, 1, 0, true},
                      OrderCase{"AlreadyInOrder", 24, 0, 0, 1, 0, false},
                      OrderCase{"OneBitOnlyRelabelled", 1, 0, 1, 1, 1, false},
                      OrderCase{"EightBitOnlyRelabelled", 8, 0, 1, 1, 1, false},
                      OrderCase{"ThirtyTwoBitOnlyRelabelled", 32, 1, 0, 1, 0, false},
                      OrderCase{"UnknownOrderOnlyRelabelled", 24, 5, 1, 1, 1, false},
                      OrderCase{"OrderTwoRefused", 24, 0, 2, -1, 0, false},
                      OrderCase{"NegativeOrderRefused", 24, 0, -1, -1, 0, false},
                      OrderCase{"BadOrderRefusedOnOtherDepths", 8, 1, 3, -1, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChangeColorOrder, BitmapWithoutPixelsGetsOnlyTheField) {
    Bytes none;
    HostBitmap bitmap = Bitmap(none, 24, KERNEL_COLOR_ORDER_BGR);
    EXPECT_EQ(KernelChangeColorOrder(0, &bitmap, KERNEL_COLOR_ORDER_RGB), 1);
    EXPECT_EQ(bitmap.colorOrder, KERNEL_COLOR_ORDER_RGB);
}

// A stride shorter than a row's pixels, or negative sizes, would send the swap
// outside the rows: refused, and nothing changes.
TEST(ChangeColorOrder, RefusesRowsThatDoNotFitTheirStride) {
    struct Shape { int32_t width, height, bytesPerLine; };
    for (Shape shape : {Shape{3, 2, 8}, Shape{-1, 2, 8}, Shape{2, -1, 8}, Shape{2, 2, -8}}) {
        Bytes pixels = BGR_ROWS;
        HostBitmap bitmap = Bitmap(pixels, 24, KERNEL_COLOR_ORDER_BGR);
        bitmap.width = shape.width;
        bitmap.height = shape.height;
        bitmap.bytesPerLine = shape.bytesPerLine;
        EXPECT_EQ(KernelChangeColorOrder(0, &bitmap, KERNEL_COLOR_ORDER_RGB), -1) << shape.width;
        EXPECT_EQ(bitmap.colorOrder, KERNEL_COLOR_ORDER_BGR);
        EXPECT_EQ(pixels, BGR_ROWS);
    }
    EXPECT_EQ(KernelChangeColorOrder(0, nullptr, KERNEL_COLOR_ORDER_RGB), -1);
}

}  // namespace
