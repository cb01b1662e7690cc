// From the rows fltLoad delivers to the rows of a picture: which picture a page
// becomes, and the conversion of one delivered row.
#pragma once

#include <cstdint>
#include <vector>

#include "host/host_records.h"
#include "tools/images/image_shape.h"

namespace tool {

// What the load told the host about its rows.
struct DeliveredPage {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t colorOrder = 0;
    bool hasPalette = false;
    std::vector<Rgb> palette;  // the host palette's entries as they are
};

// Reads what a load has put in the host bitmap (size, depth, palette, colour order).
DeliveredPage DescribeDelivery(const HostBitmap& bitmap);

// A palette page: indexed, palette padded with black (or cut) to 2^bits entries;
// 24 bits: RGB; 32 bits: RGBA; 48 bits: RGB of 16-bit samples; anything else: grey,
// 16 bits above 8.
ImageShape ShapeForPage(const DeliveredPage& page);

// Whether a delivered row already is the picture's row (8-bit indices, RGB in order), so
// that it needs no ConvertPageRow.
bool RowsAsDelivered(const DeliveredPage& page, const ImageShape& shape);

// One delivered row into RowBytes(shape) bytes of out.
void ConvertPageRow(const DeliveredPage& page, const ImageShape& shape, const uint8_t* hostRow,
                    uint8_t* out);

}  // namespace tool
