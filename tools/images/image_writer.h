// Writers of PNG and binary PPM/PGM/PAM that take one row at a time.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/images/file_kind.h"
#include "tools/images/image_shape.h"

namespace tool {

class ImageWriter {
public:
    virtual ~ImageWriter() = default;
    // row holds RowBytes(shape) bytes in the layout of image_shape.h. Throws Failure.
    virtual void WriteRow(const uint8_t* row) = 0;
    // Where the next row may be built, so that WriteRow of that very place copies
    // nothing; nullptr when the writer has no such place. Throws Failure.
    virtual uint8_t* RowSpace() { return nullptr; }
    // After the last row. Throws Failure.
    virtual void Finish() = 0;
};

// By the table of image kinds (image_kinds.h): throws Failure (in words, naming path) when
// kind cannot hold the picture, e.g. colour in PGM.
void RequireWritable(FileKind kind, const ImageShape& shape, const std::string& path);
// Whether writing shape as kind drops its alpha channel.
bool DropsAlpha(FileKind kind, const ImageShape& shape);

// What a PNG carries beside its pixels.
struct PictureNotes {
    // A non-square pixel's width to height, as the page's xAspect:yAspect; 0 for none.
    uint8_t xAspect = 0;
    uint8_t yAspect = 0;
    struct Text {
        std::string keyword;  // Title, Author, Comment, Copyright
        std::string text;
    };
    std::vector<Text> texts;
    // The palette index shown transparent (BMHD masking 2), or -1.
    int32_t transparentIndex = -1;
};

// Whether kind carries the notes, so that they are worth reading.
bool CarriesNotes(FileKind kind);
// The writer of kind (image_kinds.h) into file; notes where the kind carries them.
// Throws Failure.
std::unique_ptr<ImageWriter> OpenImageWriter(std::FILE* file, FileKind kind,
                                             const ImageShape& shape, const std::string& path,
                                             const PictureNotes& notes);

std::unique_ptr<ImageWriter> MakePngWriter(std::FILE* file, const ImageShape& shape,
                                           const std::string& path,
                                           const PictureNotes& notes = {});
std::unique_ptr<ImageWriter> MakePnmWriter(std::FILE* file, FileKind kind, const ImageShape& shape,
                                           const std::string& path);

}  // namespace tool
