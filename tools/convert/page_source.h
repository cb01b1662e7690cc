// A picture's rows as an ILBM page stores them: packed host rows of the plan's depth.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/convert/colour_order.h"
#include "tools/convert/key_index.h"
#include "tools/convert/save_plan.h"
#include "tools/images/file_kind.h"
#include "tools/images/image_reader.h"

namespace tool {

class PageSource {
public:
    // reader and plan must outlive the source; path names the picture in messages.
    PageSource(ImageReader& reader, const SavePlan& plan, const std::string& path);

    // The next row into stride bytes of hostRow (24 bits: blue, green, red). Throws Failure.
    void NextRow(uint8_t* hostRow, size_t stride);
    uint32_t RowsDone() const { return rowsDone_; }

private:
    void StoredValues();
    void TrueColors();

    ImageReader& reader_;
    const SavePlan& plan_;
    std::string path_;
    std::vector<uint8_t> source_;  // one row as read
    std::vector<uint8_t> values_;  // one row of stored values (depth at most 8)
    std::vector<uint8_t> rgb_;     // one row of colours (24 bits)
    std::unique_ptr<KeyIndex> ranks_;  // lookup route: each key's place among plan_.keys
    uint32_t rowsDone_ = 0;
};

// The distinct pixel keys of the picture reader reads (from its first row) and how they
// meet, or nothing when there are more than limit (at most 256). Reads every row.
std::optional<ColourCensus> CensusOf(ImageReader& reader, size_t limit);

}  // namespace tool
