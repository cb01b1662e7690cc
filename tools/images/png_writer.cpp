// PNG output through libpng, one row at a time. libpng reports errors by longjmp, so
// every call into it goes through Guarded, whose frame holds nothing to destroy.
// Pictures of byte samples, and of 1, 2 and 4-bit samples once packed, get their image
// data from PngImageData (filtered here, compressed on other threads); libpng writes
// the chunks around it.
#include <png.h>

#include <csetjmp>
#include <memory>
#include <string>
#include <vector>

#include "ilbm/common/vector_path.h"
#include "tools/common/tool_errors.h"
#include "tools/images/image_writer.h"
#include "tools/images/png_errors.h"
#include "tools/images/png_image_data.h"

namespace tool {

namespace {

int PngColorType(PixelKind kind) {
    switch (kind) {
        case PixelKind::Indexed: return PNG_COLOR_TYPE_PALETTE;
        case PixelKind::Grey: return PNG_COLOR_TYPE_GRAY;
        case PixelKind::Rgb: return PNG_COLOR_TYPE_RGB;
        case PixelKind::Rgba: return PNG_COLOR_TYPE_RGB_ALPHA;
    }
    return PNG_COLOR_TYPE_RGB;
}

// Released also when the writer's constructor fails part way.
struct PngWriteHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteHandles() { png_destroy_write_struct(&png, &info); }
};

class PngWriter : public ImageWriter {
public:
    PngWriter(std::FILE* file, const ImageShape& shape, const std::string& path,
              const PictureNotes& notes)
        : path_(path), notes_(notes) {
        handles_.png =
            png_create_write_struct(PNG_LIBPNG_VER_STRING, &error_, OnPngError, OnPngWarning);
        if (handles_.png == nullptr) Fail();
        png_ = handles_.png;
        handles_.info = png_create_info_struct(png_);
        if (handles_.info == nullptr) Fail();
        info_ = handles_.info;
        if (!WriteHeader(file, shape)) Fail();
        if (HasWholeSamples(shape)) StartImageData(shape);
    }

    void WriteRow(const uint8_t* row) override {
        if (!packedRow_.empty()) {
            PackPixelValues(FastestVectorPath(), row, width_, packedDepth_, packedRow_.data());
            return imageData_->AddRow(packedRow_.data());
        }
        if (imageData_ != nullptr) return imageData_->AddRow(row);
        if (!Guarded(png_, [&] { png_write_row(png_, row); })) Fail();
    }

    void Finish() override {
        if (imageData_ != nullptr) {
            imageData_->Finish();
            return WriteChunk("IEND", nullptr, 0);
        }
        if (!Guarded(png_, [&] { png_write_end(png_, nullptr); })) Fail();
    }

private:
    template <typename Call>
    static bool Guarded(png_structp png, const Call& call) {
        if (setjmp(png_jmpbuf(png)) != 0) return false;
        call();
        return true;
    }

    bool WriteHeader(std::FILE* file, const ImageShape& shape) {
        return Guarded(png_, [&] {
            png_init_io(png_, file);
            const int depth = SampleDepth(shape);
            png_set_IHDR(png_, info_, shape.width, shape.height, depth, PngColorType(shape.kind),
                         PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            if (shape.kind == PixelKind::Indexed) SetPalette(shape);
            SetNotes();
            png_write_info(png_, info_);
            // Rows come with one byte per index or grey value; libpng packs them.
            if (depth < 8) png_set_packing(png_);
        });
    }

    static int SampleDepth(const ImageShape& shape) {
        return shape.kind == PixelKind::Indexed ? PngDepthFor(shape.bitDepth) : shape.bitDepth;
    }

    // All but 16-bit grey: byte samples, or 1, 2 and 4-bit ones packed here first.
    static bool HasWholeSamples(const ImageShape& shape) {
        return shape.kind != PixelKind::Grey || SampleDepth(shape) <= 8;
    }

    void StartImageData(const ImageShape& shape) {
        if (SampleDepth(shape) < 8) return StartPackedImageData(shape);
        const size_t pixelBytes = RowBytes(shape) / shape.width;
        // libpng's choice: no filter for a palette, the best of five per row otherwise.
        const bool adaptive = shape.kind != PixelKind::Indexed;
        imageData_ = std::make_unique<PngImageData>(
            RowBytes(shape), pixelBytes, adaptive,
            [this](const uint8_t* bytes, size_t count) { WriteChunk("IDAT", bytes, count); });
    }

    // Rows of several samples a byte, unfiltered as libpng leaves them.
    void StartPackedImageData(const ImageShape& shape) {
        width_ = shape.width;
        packedDepth_ = SampleDepth(shape);
        packedRow_.resize((size_t{shape.width} * size_t(packedDepth_) + 7) / 8);
        imageData_ = std::make_unique<PngImageData>(
            packedRow_.size(), 1, false,
            [this](const uint8_t* bytes, size_t count) { WriteChunk("IDAT", bytes, count); }, true);
    }

    void WriteChunk(const char* name, const uint8_t* bytes, size_t count) {
        const auto* type = reinterpret_cast<png_const_bytep>(name);
        if (!Guarded(png_, [&] { png_write_chunk(png_, type, bytes, count); })) Fail();
    }

    void SetPalette(const ImageShape& shape) {
        png_color colors[256] = {};
        const size_t count = shape.palette.size() < 256 ? shape.palette.size() : 256;
        for (size_t i = 0; i < count; ++i) {
            colors[i] = {shape.palette[i].red, shape.palette[i].green, shape.palette[i].blue};
        }
        png_set_PLTE(png_, info_, colors, static_cast<int>(count));
        const int32_t transparent = notes_.transparentIndex;
        if (transparent < 0 || static_cast<size_t>(transparent) >= count) return;
        // Entries after the transparent one are opaque without being listed.
        png_byte alphas[256];
        std::fill(alphas, alphas + transparent, png_byte{255});
        alphas[transparent] = 0;
        png_set_tRNS(png_, info_, alphas, transparent + 1, nullptr);
    }

    // pHYs as the PNG standard reads it: pixels per unit X : Y = yAspect : xAspect, so
    // that a pixel is xAspect / yAspect as wide as it is high.
    void SetNotes() {
        if (notes_.xAspect != 0 && notes_.yAspect != 0) {
            png_set_pHYs(png_, info_, notes_.yAspect, notes_.xAspect, PNG_RESOLUTION_UNKNOWN);
        }
        if (notes_.texts.empty()) return;
        texts_.resize(notes_.texts.size());
        for (size_t i = 0; i < texts_.size(); ++i) {
            texts_[i] = {};
            texts_[i].compression = PNG_TEXT_COMPRESSION_NONE;
            texts_[i].key = const_cast<char*>(notes_.texts[i].keyword.c_str());
            texts_[i].text = const_cast<char*>(notes_.texts[i].text.c_str());
            texts_[i].text_length = notes_.texts[i].text.size();
        }
        png_set_text(png_, info_, texts_.data(), static_cast<int>(texts_.size()));
    }

    [[noreturn]] void Fail() const {
        throw Failure(path_ + ": cannot write the PNG" +
                      (error_.message.empty() ? std::string() : ": " + error_.message));
    }

    std::string path_;
    PictureNotes notes_;
    std::vector<png_text> texts_;  // point into notes_ until the header is written
    PngErrorText error_;
    PngWriteHandles handles_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::unique_ptr<PngImageData> imageData_;
    uint32_t width_ = 0;
    int packedDepth_ = 0;
    std::vector<uint8_t> packedRow_;  // a row packed for PngImageData, below 8 bits a sample
};

}  // namespace

std::unique_ptr<ImageWriter> MakePngWriter(std::FILE* file, const ImageShape& shape,
                                           const std::string& path, const PictureNotes& notes) {
    return std::make_unique<PngWriter>(file, shape, path, notes);
}

}  // namespace tool
