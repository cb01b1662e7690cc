// `ilbm convert IN.iff OUT.png|ppm|pgm|pam`: a page loaded with fltLoad, streamed to a writer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tools/images/file_kind.h"
#include "tools/images/image_writer.h"
#include "tools/module_host/filter_module.h"

namespace tool {

class IlbmInput;

// The writer a page's rows go to, made once the load has told the page's shape.
using PageWriterMaker = std::function<std::unique_ptr<ImageWriter>(const ImageShape& shape)>;

// Page page of input, loaded with fltLoad and handed row by row, in the layout of
// ShapeForPage, to the writer makeWriter makes; Finish is called after the last row.
// Throws Failure, in words.
void LoadPageInto(const FilterModule& module, IlbmInput& input, uint32_t page,
                  const PageWriterMaker& makeWriter);

// out "-" is standard output; keepExisting refuses an existing out. Throws Failure, in
// words; a file out is then left as it was.
void ConvertIlbmToImage(const FilterModule& module, IlbmInput& input, const std::string& out,
                        FileKind outKind, uint32_t page, bool keepExisting);

}  // namespace tool
