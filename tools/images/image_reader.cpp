/*
 * Refuses a picture with a zero side, or with a side above the largest page dimension an ILBM page
 * is read with, by throwing a Failure that states the path and both sizes.
 */
#include "tools/images/image_reader.h"

#include "ilbm/structure/ilbm_records.h"
#include "tools/common/tool_errors.h"

namespace tool {

void RequireSaveableSize(const ImageShape& shape, const std::string& path) {
    const auto largest = static_cast<uint32_t>(MAX_PAGE_DIMENSION);
    if (shape.width == 0 || shape.height == 0 || shape.width > largest || shape.height > largest) {
        throw Failure(path + ": the image is " + std::to_string(shape.width) + " x " +
                      std::to_string(shape.height) + " pixels; an ILBM page is read with 1 to " +
                      std::to_string(largest) + " in each direction, so no larger one is written");
    }
}

}  // namespace tool
