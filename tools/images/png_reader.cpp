// PNG input through libpng, row by row (interlaced images are read whole). libpng reports
// errors by longjmp, so every call into it goes through Guarded, whose frame holds
// nothing to destroy.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "tools/common/tool_errors.h"
#include "tools/images/image_reader.h"
#include "tools/images/png_errors.h"

namespace tool {

namespace {

// Interlaced rows arrive in passes, so such a picture is held whole; up to this size.
constexpr uint64_t LARGEST_WHOLE_IMAGE_BYTES = uint64_t{1} << 30;

// Released also when the reader's constructor fails part way.
struct PngReadHandles {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReadHandles() {
        // Accepts handles that are still null, so a constructor that threw early needs no special
        // case. The file is closed after libpng lets go of it.
        png_destroy_read_struct(&png, &info, nullptr);
        if (file != nullptr) std::fclose(file);
    }
};

// The values as stored in the file, before the conversions that ReadHeader requests.
struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
};

// The constructor does everything up to the first row: it opens the file, sets the conversions,
// fills shape_ and losses_, and decodes an interlaced picture completely. ReadRow then copies from
// whole_ or decodes the next row straight into the caller's buffer.
class PngReader : public ImageReader {
public:
    explicit PngReader(const std::string& path) : path_(path) {
        handles_.file = std::fopen(path.c_str(), "rb");
        if (handles_.file == nullptr) throw Failure(path + ": cannot open the file");
        handles_.png =
            png_create_read_struct(PNG_LIBPNG_VER_STRING, &error_, OnPngError, OnPngWarning);
        if (handles_.png == nullptr) Fail();
        png_ = handles_.png;
        handles_.info = png_create_info_struct(png_);
        if (handles_.info == nullptr) Fail();
        info_ = handles_.info;
        PngHeader header;
        // header lives in this frame, outside Guarded, so its values are still there after the
        // call returns.
        if (!Guarded([&] { ReadHeader(header); })) Fail();
        Describe(header);
        // Comes after Describe, which has by then checked the size and row layout that the buffer
        // is computed from.
        if (header.interlace != PNG_INTERLACE_NONE) ReadWholeImage();
    }

    void ReadRow(uint8_t* row) override {
        const size_t bytes = RowBytes(shape_);
        if (!whole_.empty()) {
            // nextRow_ is not compared with the height, so at most Shape().height calls are valid.
            std::copy_n(&whole_[nextRow_ * bytes], bytes, row);
        } else if (!Guarded([&] { png_read_row(png_, row, nullptr); })) {
            Fail();
        }
        ++nextRow_;
    }

private:
    template <typename Call>
    bool Guarded(const Call& call) {
        // An error inside call lands here with a nonzero value. The jump target is valid only
        // while this frame is active, so it is set anew for each call.
        if (setjmp(png_jmpbuf(png_)) != 0) return false;
        call();
        return true;
    }

    // Asks libpng for bytes of 8-bit indices, greys or RGB, whatever the file holds.
    void ReadHeader(PngHeader& header) {
        png_init_io(png_, handles_.file);
        png_read_info(png_, info_);
        png_get_IHDR(png_, info_, &header.width, &header.height, &header.bitDepth,
                     &header.colorType, &header.interlace, nullptr, nullptr);
        // Indices are unpacked with their values kept, while greys are stretched to the full
        // range: a 4-bit 15 stays index 15 but becomes grey 255.
        if (header.bitDepth < 8) {
            if (header.colorType == PNG_COLOR_TYPE_PALETTE)
                png_set_packing(png_);
            else
                png_set_expand_gray_1_2_4_to_8(png_);
        }
        // Scales instead of cutting off the low byte, so 65535 becomes 255 and values between are
        // rounded.
        if (header.bitDepth == 16) png_set_scale_16(png_);
        if (header.colorType & PNG_COLOR_MASK_ALPHA) png_set_strip_alpha(png_);
        if (header.interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png_);
        // Must follow the requests above: it makes png_get_rowbytes report the converted layout,
        // which Describe compares.
        png_read_update_info(png_, info_);
    }

    void Describe(const PngHeader& header) {
        shape_.width = header.width;
        shape_.height = header.height;
        // Judged by the stored colour type, since the alpha channel is already stripped from the
        // rows; a tRNS chunk counts too.
        losses_.alpha = (header.colorType & PNG_COLOR_MASK_ALPHA) != 0 ||
                        png_get_valid(png_, info_, PNG_INFO_tRNS) != 0;
        losses_.deepSamples = header.bitDepth == 16;
        if (header.colorType == PNG_COLOR_TYPE_PALETTE) {
            shape_.kind = PixelKind::Indexed;
            png_colorp colors = nullptr;
            int count = 0;
            // The palette keeps the file's own number of entries, without padding.
            png_get_PLTE(png_, info_, &colors, &count);
            for (int i = 0; i < count; ++i) {
                shape_.palette.push_back({colors[i].red, colors[i].green, colors[i].blue});
            }
        } else {
            shape_.kind =
                (header.colorType & PNG_COLOR_MASK_COLOR) ? PixelKind::Rgb : PixelKind::Grey;
        }
        png_uint_32 perUnitX = 0;
        png_uint_32 perUnitY = 0;
        int unit = 0;
        // The unit is not used, as only the ratio of the two densities matters.
        if (png_get_pHYs(png_, info_, &perUnitX, &perUnitY, &unit) != 0) {
            shape_.aspect = AspectOfPixelsPerUnit(perUnitX, perUnitY);
        }
        RequireSaveableSize(shape_, path_);
        // libpng fills a row by its own count, while callers size their buffers by RowBytes, so a
        // difference would overrun them or leave bytes unset.
        if (png_get_rowbytes(png_, info_) != RowBytes(shape_)) {
            throw Failure(path_ + ": unexpected PNG row layout");
        }
    }

    void ReadWholeImage() {
        const size_t bytes = RowBytes(shape_);
        // Multiplied in 64 bits, so the product cannot wrap before the comparison; exactly 1 GiB
        // still passes.
        if (uint64_t{bytes} * shape_.height > LARGEST_WHOLE_IMAGE_BYTES) {
            throw Failure(path_ +
                          ": an interlaced PNG is read whole, and this one is too large "
                          "for that; write it without interlacing");
        }
        whole_.resize(bytes * shape_.height);
        // Declared outside Guarded, so that a longjmp skips no destructor. png_read_image runs all
        // the passes, each filling in more pixels of the same rows.
        std::vector<png_bytep> rows(shape_.height);
        for (uint32_t y = 0; y < shape_.height; ++y) rows[y] = &whole_[y * bytes];
        if (!Guarded([&] { png_read_image(png_, rows.data()); })) Fail();
    }

    // The message is empty when a handle could not be created without libpng reporting why; the
    // text then ends after the general part.
    [[noreturn]] void Fail() const {
        throw Failure(path_ + ": cannot read the PNG" +
                      (error_.message.empty() ? std::string() : ": " + error_.message));
    }

    std::string path_;
    // libpng holds a pointer to this member. Declared before handles_, it is destroyed after them
    // and so outlives the libpng structures.
    PngErrorText error_;
    PngReadHandles handles_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    std::vector<uint8_t> whole_;  // interlaced images only
    size_t nextRow_ = 0;
};

}  // namespace

std::unique_ptr<ImageReader> OpenPngReader(const std::string& path) {
    return std::make_unique<PngReader>(path);
}

}  // namespace tool
