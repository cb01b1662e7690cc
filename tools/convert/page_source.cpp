/*
 * Turns a picture's rows into the packed rows of a page to be saved, and counts the distinct
 * colours of a picture. NextRow reads one source row into a shared buffer, then either packs its
 * colours or turns each pixel into a stored value and packs those. The buffers are sized once from
 * the reader's shape and overwritten by every row. CensusOf uses up the rows of the reader it is
 * given, so saving the picture afterwards takes a fresh reader.
 */
#include "tools/convert/page_source.h"

#include <algorithm>
#include <memory>

#include "tools/common/tool_errors.h"
#include "tools/convert/key_index.h"
#include "tools/convert/row_packing.h"

namespace tool {

PageSource::PageSource(ImageReader& reader, const SavePlan& plan, const std::string& path)
    : reader_(reader), plan_(plan), path_(path) {
    const ImageShape& shape = reader.Shape();
    source_.resize(RowBytes(shape));
    values_.resize(shape.width);
    rgb_.resize(size_t{3} * shape.width);
    // The other routes leave ranks_ null; StoredValues uses it on the lookup route alone.
    if (plan.route == PixelRoute::Lookup) {
        ranks_ = std::make_unique<KeyIndex>();
        ranks_->Rank(plan.keys);
    }
}

void PageSource::NextRow(uint8_t* hostRow, size_t stride) {
    const uint32_t width = reader_.Shape().width;
    reader_.ReadRow(source_.data());
    if (plan_.route == PixelRoute::TrueColor) {
        // Colour rows are packed as read; other rows become colours first.
        const bool rgb = reader_.Shape().kind == PixelKind::Rgb;
        if (!rgb) TrueColors();
        PackBgr(rgb ? source_.data() : rgb_.data(), width, hostRow, stride);
    } else {
        StoredValues();
        PackIndices(values_.data(), width, plan_.depth, hostRow, stride);
    }
    ++rowsDone_;
}

void PageSource::StoredValues() {
    const ImageShape& shape = reader_.Shape();
    for (uint32_t x = 0; x < shape.width; ++x) {
        uint32_t value = source_[x];
        if (plan_.route == PixelRoute::Lookup) {
            const int32_t place = ranks_->Place(PixelKey(shape, source_.data(), x));
            // The plan's keys come from an earlier reading, so a key without a place means that
            // the pixels differ now.
            if (place < 0) throw Failure(path_ + ": the picture changed while it was read");
            value = static_cast<uint32_t>(place);
        }
        // Holds for both routes: at depth 4, value 16 leaves 1 after the shift and is refused,
        // while 15 leaves 0. As depth is at most 8 here, the cast below loses nothing.
        if (value >> plan_.depth != 0) {
            throw Failure(path_ + ": pixel value " + std::to_string(value) +
                          " lies outside the image's palette");
        }
        values_[x] = static_cast<uint8_t>(value);
    }
}

void PageSource::TrueColors() {
    const ImageShape& shape = reader_.Shape();
    if (shape.kind == PixelKind::Rgb) {
        std::copy(source_.begin(), source_.end(), rgb_.begin());
        return;
    }
    for (uint32_t x = 0; x < shape.width; ++x) {
        const uint8_t value = source_[x];
        Rgb color{value, value, value};
        if (shape.kind == PixelKind::Indexed) {
            // An index beyond the palette becomes black.
            color = value < shape.palette.size() ? shape.palette[value] : Rgb{};
        }
        rgb_[3 * x] = color.red;
        rgb_[3 * x + 1] = color.green;
        rgb_[3 * x + 2] = color.blue;
    }
}

std::optional<ColourCensus> CensusOf(ImageReader& reader, size_t limit) {
    const ImageShape& shape = reader.Shape();
    std::vector<uint8_t> row(RowBytes(shape));
    KeyIndex keys;
    std::vector<uint64_t> counts(limit, 0);
    // One row of limit counters for each left-hand key, one column for the key to its right.
    std::vector<uint64_t> neighbours(limit * limit, 0);
    for (uint32_t y = 0; y < shape.height; ++y) {
        reader.ReadRow(row.data());
        // limit is no valid place, so it marks a pixel without a left neighbour: pairs never span
        // two rows.
        size_t left = limit;
        for (uint32_t x = 0; x < shape.width; ++x) {
            const uint32_t key = PixelKey(shape, row.data(), x);
            if (!keys.Add(key, limit)) return std::nullopt;
            const auto place = static_cast<size_t>(keys.Place(key));
            ++counts[place];
            if (left != limit) ++neighbours[left * limit + place];
            left = place;
        }
    }
    ColourCensus census;
    census.keys = keys.Keys();
    const size_t n = census.keys.size();
    census.counts.assign(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(n));
    census.neighbours.resize(n * n);
    // Closes the gaps between the rows of the table: with limit 256 and 3 keys, row 1 moves from
    // offset 256 to offset 3.
    for (size_t a = 0; a < n; ++a) {
        std::copy_n(&neighbours[a * limit], n, &census.neighbours[a * n]);
    }
    return census;
}

}  // namespace tool
