// Binary PPM (P6), PGM (P5) and PAM (P7) output, one row at a time; a second thread
// writes the file (background_writer.h).
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "tools/background_writer.h"
#include "tools/image_writer.h"
#include "tools/tool_errors.h"

namespace tool {

namespace {

// One entry for each value an index byte can take, so a lookup stays inside the table even when
// the palette is shorter.
constexpr size_t PALETTE_ENTRIES = 256;
constexpr size_t ENTRY_BYTES = 4;

bool IsGrey(const ImageShape& shape) {
    return shape.kind == PixelKind::Grey ||
           (shape.kind == PixelKind::Indexed && PaletteIsGrey(shape.palette));
}

// The samples per pixel the file gets.
int FileChannels(FileKind kind, const ImageShape& shape) {
    // One channel is right only for grey pages, which are the ones RequireWritable accepts for
    // PGM.
    if (kind == FileKind::Pgm) return 1;
    if (kind == FileKind::Ppm) return 3;
    if (shape.kind == PixelKind::Rgba) return 4;
    // An indexed page gets 3 channels in a PAM file even when its palette is grey.
    return shape.kind == PixelKind::Grey ? 1 : 3;
}

const char* TupleType(int channels) {
    if (channels == 1) return "GRAYSCALE";
    return channels == 4 ? "RGB_ALPHA" : "RGB";
}

// Only grey and RGB samples can take 2 bytes. Grey of fewer than 8 bits still takes a whole byte
// per sample.
int SampleBytes(const ImageShape& shape) {
    const bool deep = shape.kind == PixelKind::Grey || shape.kind == PixelKind::Rgb;
    return deep && shape.bitDepth == 16 ? 2 : 1;
}

// Grey samples are written unscaled, so the header has to state their real range: 15 for 4 bits,
// 65535 for 16. Palette colours and RGBA samples are bytes, hence 255.
unsigned MaxValue(const ImageShape& shape) {
    if (shape.kind == PixelKind::Rgb) return shape.bitDepth == 16 ? 65535 : 255;
    if (shape.kind != PixelKind::Grey) return 255;
    return (1u << shape.bitDepth) - 1;
}

class PnmWriter : public ImageWriter {
public:
    // Sizes the row buffer for the file's channels, prepares the palette and writes the header, so
    // the header precedes any row and a failed write can already throw here. The size is computed
    // in size_t, as the product may not fit in 32 bits.
    PnmWriter(std::FILE* file, FileKind kind, const ImageShape& shape, const std::string& path)
        : output_(file), shape_(shape), path_(path), channels_(FileChannels(kind, shape)) {
        row_.resize(size_t{shape.width} * channels_ * SampleBytes(shape));
        if (shape.kind == PixelKind::Indexed) PrepareEntries();
        const std::string header = Header(kind);
        Put(header.data(), header.size());
    }

    void WriteRow(const uint8_t* row) override {
        // The caller's row has the file's layout in this case, so row_.size() is its length too.
        if (SamplesAsTheyCome()) return Put(row, row_.size());
        switch (shape_.kind) {
            case PixelKind::Indexed: ExpandPalette(row); break;
            case PixelKind::Grey: SpreadSamples(row, SampleBytes(shape_), 1); break;
            case PixelKind::Rgb: SpreadSamples(row, SampleBytes(shape_), 3); break;
            case PixelKind::Rgba: SpreadSamples(row, 1, 4); break;
        }
        Put(row_.data(), row_.size());
    }

    // To be called after the last row. A failure that no Put has reported comes out here, as the
    // same Failure.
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
        // PAM names each value on a line of its own, while PGM and PPM take them by position: a
        // 320 x 200 PPM begins "P6", "320 200", "255".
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
        // Entries beyond the palette stay zero and come out black. The fourth byte of each colour
        // entry has to stay zero as well, because ExpandPalette combines neighbouring entries with
        // OR.
        entrySamples_.assign(PALETTE_ENTRIES * ENTRY_BYTES, 0);
        const size_t count = std::min(shape_.palette.size(), PALETTE_ENTRIES);
        for (size_t i = 0; i < count; ++i) {
            const Rgb& color = shape_.palette[i];
            const uint8_t samples[3] = {color.red, color.green, color.blue};
            std::memcpy(&entrySamples_[i * (channels_ == 1 ? 1 : ENTRY_BYTES)], samples,
                        channels_ == 1 ? 1 : 3);
        }
    }

    // Turns a row of one index byte per pixel into file samples in row_. Colour rows need a width
    // of at least 1, since the last pixel is handled on its own.
    void ExpandPalette(const uint8_t* row) {
        uint8_t* out = row_.data();
        const uint8_t* entries = entrySamples_.data();
        if (channels_ == 1) {
            for (uint32_t x = 0; x < shape_.width; ++x) out[x] = entries[row[x]];
            return;
        }
        uint32_t x = 0;
        if constexpr (std::endian::native == std::endian::little) {
            // Two pixels a store, while the store's 2 spare bytes stay in the row.
            for (; x + 3 <= shape_.width; x += 2) {
                // The first entry fills bytes 0 to 2 and the second bytes 3 to 5; the two zero
                // bytes above them are overwritten by the next store. At width 5 the stores start
                // at bytes 0 and 6, the second ending at byte 13 of 15, and pixel 4 is left for
                // the final copy.
                const uint64_t pair = uint64_t{EntryWord(row[x])} | uint64_t{EntryWord(row[x + 1])} << 24;
                std::memcpy(out + size_t{3} * x, &pair, sizeof pair);
            }
        }
        const uint32_t last = shape_.width - 1;
        for (; x < last; ++x) {
            // The fourth byte lands on the next pixel's first sample and is then overwritten by
            // that pixel, so the order must stay left to right.
            std::memcpy(out + size_t{3} * x, entries + size_t{row[x]} * ENTRY_BYTES, ENTRY_BYTES);
        }
        // Only 3 bytes here, as a fourth would fall outside the row.
        std::memcpy(out + size_t{3} * last, entries + size_t{row[last]} * ENTRY_BYTES, 3);
    }

    // Copied with memcpy because the byte vector promises no alignment for a 32-bit read. The
    // pairing above needs red in the low byte, which holds on little-endian machines only.
    uint32_t EntryWord(uint8_t index) const {
        uint32_t word;
        std::memcpy(&word, entrySamples_.data() + size_t{index} * ENTRY_BYTES, sizeof word);
        return word;
    }

    // Pixels of inChannels samples (of sampleBytes each) into the file's channels: grey
    // repeated for colour files, alpha dropped for files without it.
    void SpreadSamples(const uint8_t* row, int sampleBytes, int inChannels) {
        const size_t inPixel = size_t(sampleBytes) * inChannels;
        const size_t outPixel = size_t(sampleBytes) * channels_;
        if (inChannels == channels_) {
            std::memcpy(row_.data(), row, row_.size());
            return;
        }
        uint8_t* out = row_.data();
        for (uint32_t x = 0; x < shape_.width; ++x, row += inPixel, out += outPixel) {
            for (int channel = 0; channel < channels_; ++channel) {
                // Grey feeds its single sample to each output channel. For RGBA into 3 channels
                // the loop ends before sample 3, which drops the alpha. Samples of 2 bytes keep
                // their byte order.
                const int from = inChannels == 1 ? 0 : channel;
                std::memcpy(out + channel * sampleBytes, row + from * sampleBytes, sampleBytes);
            }
        }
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
    std::vector<uint8_t> row_;
    std::vector<uint8_t> entrySamples_;
};

}  // namespace

// An indexed page passes for PGM when its whole palette is grey, which lets PrepareEntries take
// the red sample alone.
void RequireWritable(FileKind kind, const ImageShape& shape, const std::string& path) {
    if (kind == FileKind::Pgm && !IsGrey(shape)) {
        throw Failure(path +
                      ": PGM holds grey images only, and this page has colour; "
                      "write .ppm, .pam or .png");
    }
}

// PAM is the format here that keeps alpha.
bool DropsAlpha(FileKind kind, const ImageShape& shape) {
    return shape.kind == PixelKind::Rgba && (kind == FileKind::Ppm || kind == FileKind::Pgm);
}

std::unique_ptr<ImageWriter> MakePnmWriter(std::FILE* file, FileKind kind, const ImageShape& shape,
                                           const std::string& path) {
    return std::make_unique<PnmWriter>(file, kind, shape, path);
}

}  // namespace tool
