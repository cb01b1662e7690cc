// Readers of PNG and binary PPM/PGM/PAM that hand out one row at a time, reduced to
// 8-bit indices, greys or RGB.
#pragma once

#include <memory>
#include <string>

#include "tools/images/file_kind.h"
#include "tools/images/image_shape.h"

namespace tool {

// What a reader had to leave out; the caller warns about it.
struct SourceLosses {
    bool alpha = false;        // an alpha channel or a transparency chunk
    bool deepSamples = false;  // samples of more than 8 bits, reduced to 8
};

class ImageReader {
public:
    virtual ~ImageReader() = default;
    // kind Indexed (with its palette as stored), Grey (8 bits) or Rgb.
    const ImageShape& Shape() const { return shape_; }
    const SourceLosses& Losses() const { return losses_; }
    // The next row, RowBytes(Shape()) bytes, top row first. Throws Failure.
    virtual void ReadRow(uint8_t* row) = 0;

protected:
    ImageShape shape_;
    SourceLosses losses_;
};

// Throws Failure for a picture wider or higher than an ILBM page that can be read
// back holds (the read limit, below the save limit).
void RequireSaveableSize(const ImageShape& shape, const std::string& path);

// Opens path with the reader of kind (image_kinds.h; the Netpbm kinds read any binary
// Netpbm file). Throws Failure.
std::unique_ptr<ImageReader> OpenImageReader(const std::string& path, FileKind kind);

std::unique_ptr<ImageReader> OpenPngReader(const std::string& path);
std::unique_ptr<ImageReader> OpenPnmReader(const std::string& path);

}  // namespace tool
