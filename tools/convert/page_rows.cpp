/*
 * Turns the rows of a loaded bitmap into the rows an image writer takes. DescribeDelivery copies
 * the needed facts out of the bitmap, and ShapeForPage chooses the pixel kind and depth from them.
 * ConvertPageRow then picks a converter by that shape, so it must be given the shape made from the
 * same page. RowsAsDelivered tells whether the host's rows already have the output layout.
 */
#include "tools/convert/page_rows.h"

#include <algorithm>
#include <cstring>

#include "host/kernel.h"
#include "tools/convert/row_packing.h"

namespace tool {

namespace {

constexpr int MAX_SCALED_BITS = 32;
constexpr int DEEP_RGB_BITS = 48;  // wider values are scaled from their top 32 bits

std::vector<Rgb> PaletteEntries(HostPalette palette) {
    const uint32_t count = KernelPaletteSize(palette);
    std::vector<uint8_t> entries(size_t{count} * HOST_COLOR_ENTRY_BYTES);
    const int32_t copied = KernelGetPaletteEntries(palette, 0, count, entries.data());
    // Fewer entries copied than asked for shorten the list, and a negative answer leaves it empty.
    std::vector<Rgb> colors(static_cast<size_t>(std::max(copied, 0)));
    for (size_t i = 0; i < colors.size(); ++i) {
        const uint8_t* entry = &entries[i * HOST_COLOR_ENTRY_BYTES];
        colors[i] = {entry[2], entry[1], entry[0]};  // entries are blue, green, red, 0
    }
    return colors;
}

void ConvertTrueColor(const DeliveredPage& page, const uint8_t* row, uint8_t* out) {
    // Counts pixel bytes only, so padding at the end of a host row is not copied.
    const size_t bytes = size_t{3} * page.width;
    if (page.colorOrder == KERNEL_COLOR_ORDER_BGR) {
        SwapFirstAndThirdBytes(row, bytes, out);
    } else {
        std::memcpy(out, row, bytes);
    }
}

// 32 planes: the bytes of a pixel hold planes 31-24 (alpha), 23-16 (blue), 15-8 (green),
// 7-0 (red).
void ConvertRgba(const DeliveredPage& page, const uint8_t* row, uint8_t* out) {
    for (uint32_t x = 0; x < page.width; ++x, row += 4, out += 4) {
        out[0] = row[3];
        out[1] = row[2];
        out[2] = row[1];
        out[3] = row[0];
    }
}

// 48 planes: 16 bits each of red (planes 0-15), green and blue, so the six bytes of a
// pixel hold blue, green and red, each most significant byte first.
void ConvertDeepRgb(const DeliveredPage& page, const uint8_t* row, uint8_t* out) {
    // The order of the three samples is reversed, but the two bytes within each sample keep
    // theirs.
    for (uint32_t x = 0; x < page.width; ++x, row += 6, out += 6) {
        out[0] = row[4];
        out[1] = row[5];
        out[2] = row[2];
        out[3] = row[3];
        out[4] = row[0];
        out[5] = row[1];
    }
}

// Each value of n bits scaled to the shape's depth, rounded.
void ConvertGrey(const DeliveredPage& page, const ImageShape& shape, const uint8_t* row,
                 uint8_t* out) {
    const int n = page.bitsPerPixel;
    // At most 32 bits are read, so value * toMax stays below 2^48 and fits in 64 bits.
    const int taken = std::min(n, MAX_SCALED_BITS);
    const uint64_t fromMax = (uint64_t{1} << taken) - 1;
    const uint64_t toMax = (uint64_t{1} << shape.bitDepth) - 1;
    for (uint32_t x = 0; x < page.width; ++x) {
        const uint64_t value = ReadBits(row, uint64_t{x} * static_cast<uint64_t>(n), taken);
        // Adding half of fromMax rounds to the nearest step. A 12-bit 2048 going to 16 bits gives
        // (2048 * 65535 + 2047) / 4095 = 32776, where plain division would give 32775. The zero
        // test keeps a page of 0 bits from dividing by zero.
        const uint64_t scaled = fromMax == 0 ? 0 : (value * toMax + fromMax / 2) / fromMax;
        if (shape.bitDepth == 16) {
            *out++ = static_cast<uint8_t>(scaled >> 8);
        }
        *out++ = static_cast<uint8_t>(scaled);
    }
}

}  // namespace

DeliveredPage DescribeDelivery(const HostBitmap& bitmap) {
    DeliveredPage page;
    page.width = static_cast<uint32_t>(bitmap.width);
    page.height = static_cast<uint32_t>(bitmap.height);
    page.bitsPerPixel = bitmap.bitsPerPixel;
    page.colorOrder = bitmap.colorOrder;
    page.hasPalette = bitmap.palette != nullptr;
    if (page.hasPalette) page.palette = PaletteEntries(bitmap.palette);
    return page;
}

ImageShape ShapeForPage(const DeliveredPage& page) {
    ImageShape shape;
    shape.width = page.width;
    shape.height = page.height;
    // The order of these tests matters: 24 and 32 planes are true colour even with a palette,
    // while 48 planes with a palette fall through to 16-bit grey.
    if (page.bitsPerPixel == 24) {
        shape.kind = PixelKind::Rgb;
    } else if (page.bitsPerPixel == DEEP_RGB_BITS && !page.hasPalette) {
        shape.kind = PixelKind::Rgb;
        shape.bitDepth = 16;
    } else if (page.bitsPerPixel == 32) {
        shape.kind = PixelKind::Rgba;
    } else if (page.hasPalette && page.bitsPerPixel <= 8) {
        shape.kind = PixelKind::Indexed;
        shape.bitDepth = page.bitsPerPixel;
        shape.palette = page.palette;
        // Gives every possible index a colour: 20 colours at 5 planes grow to 32, and 256 colours
        // at 4 planes are cut to 16.
        shape.palette.resize(size_t{1} << page.bitsPerPixel);  // black beyond the colour map
    } else {
        shape.kind = PixelKind::Grey;
        shape.bitDepth = page.bitsPerPixel <= 8 ? PngDepthFor(page.bitsPerPixel) : 16;
    }
    return shape;
}

// Indices of 8 planes already fill a byte each. Grey, RGBA and 48-plane RGB rows answer false, as
// does BGR, so they go through ConvertPageRow.
bool RowsAsDelivered(const DeliveredPage& page, const ImageShape& shape) {
    if (shape.kind == PixelKind::Indexed) return page.bitsPerPixel == 8;
    return shape.kind == PixelKind::Rgb && shape.bitDepth == 8 &&
           page.colorOrder != KERNEL_COLOR_ORDER_BGR;
}

void ConvertPageRow(const DeliveredPage& page, const ImageShape& shape, const uint8_t* hostRow,
                    uint8_t* out) {
    switch (shape.kind) {
        case PixelKind::Indexed: UnpackIndices(hostRow, page.width, page.bitsPerPixel, out); break;
        case PixelKind::Rgb:
            // ShapeForPage gives an Rgb shape 16 bits only for 48 planes, so the depth alone tells
            // six-byte pixels from three-byte ones.
            if (shape.bitDepth == 16) {
                ConvertDeepRgb(page, hostRow, out);
            } else {
                ConvertTrueColor(page, hostRow, out);
            }
            break;
        case PixelKind::Rgba: ConvertRgba(page, hostRow, out); break;
        case PixelKind::Grey: ConvertGrey(page, shape, hostRow, out); break;
    }
}

}  // namespace tool
