// Binary PGM (P5), PPM (P6) and PAM (P7) input, row by row, samples scaled to 8 bits.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/common/tool_errors.h"
#include "tools/images/image_reader.h"

namespace tool {

namespace {

constexpr unsigned LARGEST_MAXVAL = 65535;
constexpr unsigned LARGEST_HEADER_NUMBER = 1u << 30;

struct PnmHeader {
    unsigned width = 0;
    unsigned height = 0;
    unsigned depth = 0;  // samples per pixel
    unsigned maxValue = 0;
};

constexpr size_t STREAM_BUFFER_BYTES = 1 << 20;

class PnmReader : public ImageReader {
public:
    explicit PnmReader(const std::string& path) : path_(path) {
        file_ = std::fopen(path.c_str(), "rb");
        if (file_ == nullptr) throw Failure(path + ": cannot open the file");
        // Rows are read in large blocks (glibc takes the size only with a buffer).
        buffer_.resize(STREAM_BUFFER_BYTES);
        std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
        try {
            header_ = ReadHeader();
            Describe();
        } catch (...) {
            std::fclose(file_);
            throw;
        }
    }

    ~PnmReader() override { std::fclose(file_); }

    void ReadRow(uint8_t* row) override {
        const unsigned outChannels = shape_.kind == PixelKind::Rgb ? 3 : 1;
        const bool wide = header_.maxValue > 255;
        // 8-bit samples of MAXVAL 255 in the channels wanted: the row as it is.
        const bool asStored = header_.maxValue == 255 && header_.depth == outChannels;
        uint8_t* target = asStored ? row : raw_.data();
        if (std::fread(target, 1, raw_.size(), file_) != raw_.size()) {
            throw Failure(path_ + ": the file ends before its last row");
        }
        if (asStored) return;
        for (uint32_t x = 0; x < shape_.width; ++x) {
            for (unsigned channel = 0; channel < outChannels; ++channel) {
                const size_t sample = size_t{x} * header_.depth + channel;
                const unsigned value =
                    wide ? raw_[2 * sample] * 256u + raw_[2 * sample + 1] : raw_[sample];
                if (value > header_.maxValue) throw Failure(path_ + ": a sample exceeds MAXVAL");
                *row++ = Scale(value);
            }
        }
    }

private:
    uint8_t Scale(unsigned value) const {
        if (header_.maxValue == 255) return static_cast<uint8_t>(value);
        return static_cast<uint8_t>((value * 255u + header_.maxValue / 2) / header_.maxValue);
    }

    int Next() { return std::fgetc(file_); }

    // A header number of P5/P6, after blanks and # comments.
    unsigned Number() {
        int c = Next();
        while (c == '#' || std::isspace(c)) {
            if (c == '#') {
                while (c != '\n' && c != EOF) c = Next();
            }
            c = Next();
        }
        if (!std::isdigit(c)) throw Failure(path_ + ": not a valid PNM header");
        unsigned long value = 0;
        while (std::isdigit(c)) {
            value = value * 10 + static_cast<unsigned>(c - '0');
            if (value > LARGEST_HEADER_NUMBER)
                throw Failure(path_ + ": a header number is too large");
            c = Next();
        }
        if (!std::isspace(c)) throw Failure(path_ + ": not a valid PNM header");
        return static_cast<unsigned>(value);
    }

    std::string Line() {
        std::string line;
        for (int c = Next(); c != '\n'; c = Next()) {
            if (c == EOF || line.size() > 256) throw Failure(path_ + ": not a valid PAM header");
            line += static_cast<char>(c);
        }
        return line;
    }

    PnmHeader ReadPamHeader() {
        PnmHeader header;
        for (std::string line = Line(); line != "ENDHDR"; line = Line()) {
            char key[32] = {};
            unsigned value = 0;
            if (line.empty() || line[0] == '#') continue;
            if (std::sscanf(line.c_str(), "%31s %u", key, &value) != 2) continue;  // TUPLTYPE
            const std::string name = key;
            if (value > LARGEST_HEADER_NUMBER)
                throw Failure(path_ + ": a header number is too large");
            if (name == "WIDTH") header.width = value;
            if (name == "HEIGHT") header.height = value;
            if (name == "DEPTH") header.depth = value;
            if (name == "MAXVAL") header.maxValue = value;
        }
        return header;
    }

    PnmHeader ReadHeader() {
        const int p = Next();
        const int kind = Next();
        if (p != 'P' || kind < '1' || kind > '7') throw Failure(path_ + ": not a PNM file");
        if (kind == '7') {
            if (Next() != '\n') throw Failure(path_ + ": not a valid PAM header");
            return ReadPamHeader();
        }
        if (kind != '5' && kind != '6') {
            throw Failure(path_ + ": only binary PGM (P5), PPM (P6) and PAM (P7) are read");
        }
        PnmHeader header;
        header.depth = kind == '5' ? 1 : 3;
        header.width = Number();
        header.height = Number();
        header.maxValue = Number();
        return header;
    }

    void Describe() {
        if (header_.maxValue == 0 || header_.maxValue > LARGEST_MAXVAL || header_.depth < 1 ||
            header_.depth > 4) {
            throw Failure(path_ + ": unsupported PNM header (MAXVAL " +
                          std::to_string(header_.maxValue) + ", DEPTH " +
                          std::to_string(header_.depth) + ")");
        }
        shape_.width = header_.width;
        shape_.height = header_.height;
        shape_.kind = header_.depth >= 3 ? PixelKind::Rgb : PixelKind::Grey;
        losses_.alpha = header_.depth == 2 || header_.depth == 4;
        losses_.deepSamples = header_.maxValue > 255;
        RequireSaveableSize(shape_, path_);
        const size_t sampleBytes = header_.maxValue > 255 ? 2 : 1;
        raw_.resize(size_t{shape_.width} * header_.depth * sampleBytes);
    }

    std::string path_;
    std::vector<char> buffer_;
    std::FILE* file_ = nullptr;
    PnmHeader header_;
    std::vector<uint8_t> raw_;
};

}  // namespace

std::unique_ptr<ImageReader> OpenPnmReader(const std::string& path) {
    return std::make_unique<PnmReader>(path);
}

}  // namespace tool
