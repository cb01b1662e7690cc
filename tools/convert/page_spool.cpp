/*
 * Decodes one page of an ILBM file into a temporary file of bare rows and hands out readers of it.
 * The shape that the load delivers decides the shape of the spool: SpoolWriter reduces rows to it
 * where they differ, and SpoolReader reads them back in the same row size. The file has no header,
 * so shape_ and losses_, set during the load, are needed to make sense of its bytes. Each reader
 * opens the file anew and so starts at the first row.
 */
#include "tools/convert/page_spool.h"

#include <cstdio>
#include <vector>

#include "tools/common/system_error.h"
#include "tools/common/tool_errors.h"
#include "tools/convert/ilbm_to_image.h"
#include "tools/module_host/ilbm_input.h"

namespace tool {

namespace {

constexpr uint32_t DEEP_MAX = 65535;

// A page's shape as the save side reads it: palette pages as they are; anything else
// as 8-bit greys or RGB.
ImageShape ReaderShapeOf(const ImageShape& page) {
    ImageShape shape = page;
    if (page.kind == PixelKind::Indexed) return shape;
    // RGBA turns into RGB here; the SpooledPage constructor records the dropped alpha in losses_.
    shape.kind = page.kind == PixelKind::Grey ? PixelKind::Grey : PixelKind::Rgb;
    shape.bitDepth = 8;
    return shape;
}

// Adding half the divisor rounds to the nearest level: 1 of 3 gives (255 + 1) / 3 = 85. Even 65535
// * 255 + 32767 fits 32 bits.
uint8_t Scaled(uint32_t value, uint32_t maximum) {
    return static_cast<uint8_t>((value * 255 + maximum / 2) / maximum);
}

// Rows of the page's shape, reduced to the reader's and written to the spool.
class SpoolWriter : public ImageWriter {
public:
    // file is borrowed: the SpooledPage constructor opens it and closes it after the load.
    SpoolWriter(std::FILE* file, const ImageShape& page, const std::string& name)
        : file_(file), page_(page), shape_(ReaderShapeOf(page)), name_(name),
          row_(RowBytes(shape_)) {}

    void WriteRow(const uint8_t* row) override {
        const uint8_t* out = row;
        // A row already in the reader's format is written straight from the caller's buffer.
        if (page_.kind != shape_.kind || page_.bitDepth != shape_.bitDepth) {
            Reduce(row);
            out = row_.data();
        }
        if (std::fwrite(out, 1, row_.size(), file_) != row_.size()) Fail();
    }

    void Finish() override {
        // Write errors that buffering has delayed show up here.
        if (std::fflush(file_) != 0) Fail();
    }

private:
    [[noreturn]] void Fail() const { throw Failure(SystemFailure(name_ + ": cannot spool the page")); }

    void Reduce(const uint8_t* row) {
        const uint32_t width = page_.width;
        for (uint32_t x = 0; x < width; ++x) {
            if (page_.kind == PixelKind::Rgba) {
                for (int c = 0; c < 3; ++c) row_[3 * x + c] = row[4 * x + c];
            } else if (page_.kind == PixelKind::Rgb) {
                for (size_t c = 0; c < 3; ++c) {
                    // Samples are two bytes, high byte first, so a pixel takes 6 bytes.
                    const uint8_t* sample = row + 6 * size_t{x} + 2 * c;
                    row_[3 * x + c] = Scaled(uint32_t{sample[0]} << 8 | sample[1], DEEP_MAX);
                }
            } else if (page_.bitDepth == 16) {
                row_[x] = Scaled(uint32_t{row[2 * x]} << 8 | row[2 * x + 1], DEEP_MAX);
            } else {
                // Greys of at most 8 bits, one byte each: at depth 4, level 7 becomes (7 * 255 +
                // 7) / 15 = 119.
                row_[x] = Scaled(row[x], (1u << page_.bitDepth) - 1);
            }
        }
    }

    std::FILE* file_;
    ImageShape page_;
    ImageShape shape_;
    std::string name_;
    // Must be declared after shape_, since members are initialised in this order and the
    // constructor sizes it from shape_.
    std::vector<uint8_t> row_;
};

class SpoolReader : public ImageReader {
public:
    SpoolReader(const std::string& path, const ImageShape& shape, const SourceLosses& losses)
        : file_(std::fopen(path.c_str(), "rb")), path_(path) {
        if (!file_) throw Failure(SystemFailure(path + ": cannot read the spooled page"));
        shape_ = shape;
        losses_ = losses;
    }

    void ReadRow(uint8_t* row) override {
        const size_t bytes = RowBytes(shape_);
        if (std::fread(row, 1, bytes, file_.get()) != bytes) {
            throw Failure(path_ + ": the spooled page ends early");
        }
    }

private:
    UniqueFile file_;
    std::string path_;
};

}  // namespace

SpooledPage::SpooledPage(const FilterModule& module, IlbmInput& input, uint32_t page) {
    UniqueFile file(std::fopen(rows_.Path().c_str(), "wb"));
    if (!file) throw Failure(SystemFailure(rows_.Path() + ": cannot spool the page"));
    LoadPageInto(module, input, page, [&](const ImageShape& delivered) {
        shape_ = ReaderShapeOf(delivered);
        losses_.alpha = delivered.kind == PixelKind::Rgba;
        losses_.deepSamples = delivered.kind != PixelKind::Indexed && delivered.bitDepth > 8;
        return std::make_unique<SpoolWriter>(file.get(), delivered, input.Name());
    });
    // Closed by hand because UniqueFile would drop the result of fclose, which can report a failed
    // last write; release() prevents a second close.
    if (std::fclose(file.release()) != 0) {
        throw Failure(SystemFailure(rows_.Path() + ": cannot spool the page"));
    }
}

std::unique_ptr<ImageReader> SpooledPage::OpenReader() const {
    return std::make_unique<SpoolReader>(rows_.Path(), shape_, losses_);
}

}  // namespace tool
