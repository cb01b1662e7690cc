// Binary PPM (P6), PGM (P5) and PAM (P7) output, one row at a time; a second thread
// writes the file (background_writer.h).
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/tool_errors.h"
#include "tools/images/background_writer.h"
#include "tools/images/image_writer.h"

namespace tool {

namespace {

constexpr size_t PALETTE_ENTRIES = 256;
constexpr size_t ENTRY_BYTES = 4;

// The samples per pixel the file gets.
int FileChannels(FileKind kind, const ImageShape& shape) {
    if (kind == FileKind::Pgm) return 1;
    if (kind == FileKind::Ppm) return 3;
    if (shape.kind == PixelKind::Rgba) return 4;
    return shape.kind == PixelKind::Grey ? 1 : 3;
}

const char* TupleType(int channels) {
    if (channels == 1) return "GRAYSCALE";
    return channels == 4 ? "RGB_ALPHA" : "RGB";
}

int SampleBytes(const ImageShape& shape) {
    const bool deep = shape.kind == PixelKind::Grey || shape.kind == PixelKind::Rgb;
    return deep && shape.bitDepth == 16 ? 2 : 1;
}

unsigned MaxValue(const ImageShape& shape) {
    if (shape.kind == PixelKind::Rgb) return shape.bitDepth == 16 ? 65535 : 255;
    if (shape.kind != PixelKind::Grey) return 255;
    return (1u << shape.bitDepth) - 1;
}

class PnmWriter : public ImageWriter {
public:
    PnmWriter(std::FILE* file, FileKind kind, const ImageShape& shape, const std::string& path)
        : output_(file), shape_(shape), path_(path), channels_(FileChannels(kind, shape)) {
        rowBytes_ = size_t{shape.width} * channels_ * SampleBytes(shape);
        if (shape.kind == PixelKind::Indexed) PrepareEntries();
        const std::string header = Header(kind);
        Put(header.data(), header.size());
    }

    void WriteRow(const uint8_t* row) override {
        if (SamplesAsTheyCome()) {
            if (row != claimedRow_) Put(row, rowBytes_);
            claimedRow_ = nullptr;
            return;
        }
        uint8_t* out = Claim();
        switch (shape_.kind) {
            case PixelKind::Indexed: ExpandPalette(row, out); break;
            case PixelKind::Grey: SpreadSamples(row, SampleBytes(shape_), 1, out); break;
            case PixelKind::Rgb: SpreadSamples(row, SampleBytes(shape_), 3, out); break;
            case PixelKind::Rgba: SpreadSamples(row, 1, 4, out); break;
        }
    }

    // The file's next row itself, where the samples go as they are.
    uint8_t* RowSpace() override {
        if (!SamplesAsTheyCome()) return nullptr;
        claimedRow_ = Claim();
        return claimedRow_;
    }

    void Finish() override {
        if (!output_.Finish()) throw Failure(path_ + ": cannot write the file");
    }

private:
    // Rows the file takes as they are, without a copy.
    bool SamplesAsTheyCome() const {
        return (shape_.kind == PixelKind::Rgb && channels_ == 3) ||
               (shape_.kind == PixelKind::Rgba && channels_ == 4) ||
               (shape_.kind == PixelKind::Grey && channels_ == 1);
    }

    std::string Header(FileKind kind) const {
        const std::string size = std::to_string(shape_.width) + " " + std::to_string(shape_.height);
        const std::string maxValue = std::to_string(MaxValue(shape_));
        if (kind == FileKind::Pam) {
            return "P7\nWIDTH " + std::to_string(shape_.width) + "\nHEIGHT " +
                   std::to_string(shape_.height) + "\nDEPTH " + std::to_string(channels_) +
                   "\nMAXVAL " + maxValue + "\nTUPLTYPE " + TupleType(channels_) + "\nENDHDR\n";
        }
        return std::string(kind == FileKind::Pgm ? "P5\n" : "P6\n") + size + "\n" + maxValue + "\n";
    }

    // The file's samples of each palette entry, so that a row is a copy per pixel; a grey
    // file takes the red sample of a grey colour. Colour entries take 4 bytes, so that a
    // pixel is one store (the stores overlap by a byte, the last pixel is copied alone).
    void PrepareEntries() {
        entrySamples_.assign(PALETTE_ENTRIES * ENTRY_BYTES, 0);
        const size_t count = std::min(shape_.palette.size(), PALETTE_ENTRIES);
        for (size_t i = 0; i < count; ++i) {
            const Rgb& color = shape_.palette[i];
            const uint8_t samples[3] = {color.red, color.green, color.blue};
            std::memcpy(&entrySamples_[i * (channels_ == 1 ? 1 : ENTRY_BYTES)], samples,
                        channels_ == 1 ? 1 : 3);
        }
    }

    void ExpandPalette(const uint8_t* row, uint8_t* out) const {
        const uint8_t* entries = entrySamples_.data();
        const uint32_t width = shape_.width;
        if (channels_ == 1) {
            for (uint32_t x = 0; x < width; ++x) out[x] = entries[row[x]];
            return;
        }
        uint32_t x = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // Four pixels in two stores, while the second store's 2 spare bytes stay in
            // the row.
            for (; x + 6 <= width; x += 4) {
                const uint64_t first = uint64_t{EntryWord(entries, row[x])} |
                                       uint64_t{EntryWord(entries, row[x + 1])} << 24 |
                                       uint64_t{EntryWord(entries, row[x + 2])} << 48;
                const uint64_t second = uint64_t{EntryWord(entries, row[x + 2])} >> 16 |
                                        uint64_t{EntryWord(entries, row[x + 3])} << 8;
                std::memcpy(out + size_t{3} * x, &first, sizeof first);
                std::memcpy(out + size_t{3} * x + 8, &second, sizeof second);
            }
        }
        const uint32_t last = width - 1;
        for (; x < last; ++x) {
            std::memcpy(out + size_t{3} * x, entries + size_t{row[x]} * ENTRY_BYTES, ENTRY_BYTES);
        }
        std::memcpy(out + size_t{3} * last, entries + size_t{row[last]} * ENTRY_BYTES, 3);
    }

    static uint32_t EntryWord(const uint8_t* entries, uint8_t index) {
        uint32_t word;
        std::memcpy(&word, entries + size_t{index} * ENTRY_BYTES, sizeof word);
        return word;
    }

    // Pixels of inChannels samples (of sampleBytes each) into the file's channels: grey
    // repeated for colour files, alpha dropped for files without it.
    void SpreadSamples(const uint8_t* row, int sampleBytes, int inChannels, uint8_t* out) const {
        const size_t inPixel = size_t(sampleBytes) * inChannels;
        const size_t outPixel = size_t(sampleBytes) * channels_;
        if (inChannels == channels_) {
            std::memcpy(out, row, rowBytes_);
            return;
        }
        for (uint32_t x = 0; x < shape_.width; ++x, row += inPixel, out += outPixel) {
            for (int channel = 0; channel < channels_; ++channel) {
                const int from = inChannels == 1 ? 0 : channel;
                std::memcpy(out + channel * sampleBytes, row + from * sampleBytes, sampleBytes);
            }
        }
    }

    // The file's next row, to be filled in place.
    uint8_t* Claim() {
        uint8_t* row = output_.Claim(rowBytes_);
        if (row == nullptr) throw Failure(path_ + ": cannot write the file");
        return row;
    }

    void Put(const void* data, size_t size) {
        if (!output_.Put(data, size)) {
            throw Failure(path_ + ": cannot write the file");
        }
    }

    BackgroundWriter output_;
    ImageShape shape_;
    std::string path_;
    int channels_;
    size_t rowBytes_ = 0;
    std::vector<uint8_t> entrySamples_;
    uint8_t* claimedRow_ = nullptr;  // RowSpace's answer, until WriteRow
};

}  // namespace

std::unique_ptr<ImageWriter> MakePnmWriter(std::FILE* file, FileKind kind, const ImageShape& shape,
                                           const std::string& path) {
    return std::make_unique<PnmWriter>(file, kind, shape, path);
}

}  // namespace tool
