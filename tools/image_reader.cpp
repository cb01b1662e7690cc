/*
 * Checks that an image's size fits an ILBM page and picks the reader that opens the image.
 */
#include "tools/image_reader.h"

#include "tools/tool_errors.h"

namespace tool {

void RequireSaveableSize(const ImageShape& shape, const std::string& path) {
    if (shape.width == 0 || shape.height == 0 || shape.width > LARGEST_SAVED_SIDE ||
        shape.height > LARGEST_SAVED_SIDE) {
        throw Failure(path + ": the image is " + std::to_string(shape.width) + " x " +
                      std::to_string(shape.height) + " pixels; an ILBM page holds 1 to " +
                      std::to_string(LARGEST_SAVED_SIDE) + " in each direction");
    }
}

std::unique_ptr<ImageReader> OpenImageReader(const std::string& path, FileKind kind) {
    // Any kind other than Png goes to the PNM reader, so the kind must be settled before the call.
    return kind == FileKind::Png ? OpenPngReader(path) : OpenPnmReader(path);
}

}  // namespace tool
