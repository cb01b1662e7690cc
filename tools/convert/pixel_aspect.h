// A page's pixel aspect, which the module's save request cannot carry: written
// into the BMHD of the page just saved, before the file is shown to anyone.
#pragma once

#include <cstdint>
#include <string>

#include "ilbm/structure/cat_members.h"
#include "tools/images/image_shape.h"

namespace tool {

// The page the save put into path: 0 for a single-image file, -1 for the last
// page of a multi-page file (an append), else its number as pageForms counts pages.
// Answers whether the page's aspect bytes now hold aspect.
bool MarkPixelAspect(const std::string& path, int32_t page, PageFormTest pageForms,
                     PixelAspect aspect);

}  // namespace tool
