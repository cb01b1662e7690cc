// One page of an ILBM file decoded with fltLoad into a private temporary file of rows, so
// that the save side can read the page as a picture as often as it needs, after the
// file it came from is closed (and unlocked).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/images/image_reader.h"
#include "tools/module_host/filter_module.h"
#include "tools/safe_files/temp_file.h"

namespace tool {

class IlbmInput;

class SpooledPage {
public:
    // Decodes page page (from 1) of input. Throws Failure, in words.
    SpooledPage(const FilterModule& module, IlbmInput& input, uint32_t page);

    // The page as a picture of 8-bit indices (with its palette), greys or RGB; what an
    // ILBM page of 1 to 8 planes or 24 cannot hold (alpha, 16-bit samples) is in Losses.
    std::unique_ptr<ImageReader> OpenReader() const;
    const ImageShape& Shape() const { return shape_; }
    const SourceLosses& Losses() const { return losses_; }

private:
    TempFile rows_{".rows"};
    ImageShape shape_;
    SourceLosses losses_;
};

}  // namespace tool
