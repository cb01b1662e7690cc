#include "tests/tools/test_pictures.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace test {

namespace {

using FilePointer = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

FilePointer OpenFile(const std::string& path, const char* mode) {
    return FilePointer(std::fopen(path.c_str(), mode), std::fclose);
}

int PngColorType(int channels) {
    switch (channels) {
        case 1: return PNG_COLOR_TYPE_GRAY;
        case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
        case 4: return PNG_COLOR_TYPE_RGB_ALPHA;
        default: return PNG_COLOR_TYPE_RGB;
    }
}

uint8_t To8Bits(uint32_t value, uint32_t maxValue) {
    return static_cast<uint8_t>((value * 255 + maxValue / 2) / maxValue);
}

// Writes the rows of a PNG whose header the caller set; rows hold one sample per byte
// (or two, most significant first, at 16 bits) and libpng packs them.
void WritePngRows(png_structp png, png_infop info, std::vector<std::vector<uint8_t>>& rows) {
    png_write_info(png, info);
    if (png_get_bit_depth(png, info) < 8) png_set_packing(png);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
    std::vector<png_bytep> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
}

template <typename SetHeader>
void WritePng(const std::string& path, uint32_t height, const SetHeader& setHeader,
              std::vector<std::vector<uint8_t>>& rows) {
    FilePointer file = OpenFile(path, "wb");
    ASSERT_TRUE(file) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file.get());
        setHeader(png, info);
        ASSERT_EQ(rows.size(), height);
        WritePngRows(png, info, rows);
    } else {
        ADD_FAILURE() << "libpng could not write " << path;
    }
    png_destroy_write_struct(&png, &info);
}

std::string PnmHeader(const std::string& kind, const SamplePicture& picture) {
    const unsigned maxValue = (1u << picture.bitDepth) - 1;
    std::ostringstream header;
    if (kind == "P7") {
        const char* tuple = picture.channels == 1   ? "GRAYSCALE"
                            : picture.channels == 2 ? "GRAYSCALE_ALPHA"
                            : picture.channels == 3 ? "RGB"
                                                    : "RGB_ALPHA";
        header << "P7\nWIDTH " << picture.width << "\nHEIGHT " << picture.height << "\nDEPTH "
               << picture.channels << "\nMAXVAL " << maxValue << "\nTUPLTYPE " << tuple
               << "\nENDHDR\n";
    } else {
        header << kind << "\n# made by a test\n"
               << picture.width << " " << picture.height << "\n"
               << maxValue << "\n";
    }
    return header.str();
}

// Header fields of a binary Netpbm file.
struct PnmFields {
    std::string kind;
    unsigned width = 0, height = 0, depth = 0, maxValue = 0;
};

bool ReadPnmFields(std::istream& in, PnmFields& fields) {
    in >> fields.kind;
    if (fields.kind == "P7") {
        std::string key;
        while (in >> key && key != "ENDHDR") {
            if (key == "WIDTH")
                in >> fields.width;
            else if (key == "HEIGHT")
                in >> fields.height;
            else if (key == "DEPTH")
                in >> fields.depth;
            else if (key == "MAXVAL")
                in >> fields.maxValue;
            else
                in.ignore(1 << 10, '\n');
        }
    } else {
        fields.depth = fields.kind == "P5" ? 1 : 3;
        auto number = [&in](unsigned& value) {
            in >> std::ws;
            while (in.peek() == '#') in.ignore(1 << 10, '\n') >> std::ws;
            in >> value;
        };
        number(fields.width);
        number(fields.height);
        number(fields.maxValue);
    }
    in.get();  // the single blank before the samples
    return in.good() && fields.maxValue > 0 && fields.depth >= 1 && fields.depth <= 4;
}

}  // namespace

void WriteIndexedPng(const std::string& path, const IndexedPicture& picture, bool interlaced) {
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t y = 0; y < picture.height; ++y) {
        const uint8_t* first = &picture.indices[size_t{y} * picture.width];
        rows.emplace_back(first, first + picture.width);
    }
    WritePng(
        path, picture.height,
        [&](png_structp png, png_infop info) {
            png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth,
                         PNG_COLOR_TYPE_PALETTE,
                         interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
            std::vector<png_color> colors;
            for (const Color& c : picture.palette) colors.push_back({c.red, c.green, c.blue});
            png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
            if (picture.xPerUnit != 0 && picture.yPerUnit != 0) {
                png_set_pHYs(png, info, picture.xPerUnit, picture.yPerUnit, PNG_RESOLUTION_UNKNOWN);
            }
        },
        rows);
}

void WriteSamplePng(const std::string& path, const SamplePicture& picture, bool interlaced) {
    const size_t perRow = size_t{picture.width} * picture.channels;
    std::vector<std::vector<uint8_t>> rows;
    for (uint32_t y = 0; y < picture.height; ++y) {
        std::vector<uint8_t> row;
        for (size_t i = 0; i < perRow; ++i) {
            const uint16_t sample = picture.samples[y * perRow + i];
            if (picture.bitDepth == 16) row.push_back(static_cast<uint8_t>(sample >> 8));
            row.push_back(static_cast<uint8_t>(sample));
        }
        rows.push_back(std::move(row));
    }
    WritePng(
        path, picture.height,
        [&](png_structp png, png_infop info) {
            png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth,
                         PngColorType(picture.channels),
                         interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                         PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        },
        rows);
}

void WritePnm(const std::string& path, const std::string& kind, const SamplePicture& picture) {
    std::string bytes = PnmHeader(kind, picture);
    for (const uint16_t sample : picture.samples) {
        if (picture.bitDepth > 8) bytes += static_cast<char>(sample >> 8);
        bytes += static_cast<char>(sample);
    }
    WriteWholeFile(path, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

RgbPicture ReadPng(const std::string& path, PngFacts* facts) {
    RgbPicture picture;
    FilePointer file = OpenFile(path, "rb");
    if (!file) {
        ADD_FAILURE() << "cannot open " << path;
        return picture;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> pixels;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file.get());
        png_read_info(png, info);
        const int colorType = png_get_color_type(png, info);
        if (facts != nullptr) {
            png_colorp colors = nullptr;
            facts->colorType = colorType;
            facts->bitDepth = png_get_bit_depth(png, info);
            facts->interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
            if (colorType == PNG_COLOR_TYPE_PALETTE)
                png_get_PLTE(png, info, &colors, &facts->paletteSize);
        }
        const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
        if (facts != nullptr) facts->transparency = transparency;
        const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
        png_set_expand(png);
        png_set_scale_16(png);
        png_set_gray_to_rgb(png);
        if (!hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        picture.width = png_get_image_width(png, info);
        picture.height = png_get_image_height(png, info);
        pixels.resize(size_t{picture.width} * picture.height * 4);
        std::vector<png_bytep> rows;
        for (uint32_t y = 0; y < picture.height; ++y)
            rows.push_back(&pixels[size_t{y} * picture.width * 4]);
        png_read_image(png, rows.data());
        for (size_t i = 0; i < pixels.size(); i += 4) {
            picture.rgb.insert(picture.rgb.end(), &pixels[i], &pixels[i + 3]);
            if (hasAlpha) picture.alpha.push_back(pixels[i + 3]);
        }
    } else {
        ADD_FAILURE() << "libpng could not read " << path;
        picture = {};
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return picture;
}

RgbPicture ReadPnm(const std::string& path) {
    RgbPicture picture;
    std::ifstream in(path, std::ios::binary);
    PnmFields fields;
    if (!ReadPnmFields(in, fields)) {
        ADD_FAILURE() << "not a binary Netpbm file: " << path;
        return picture;
    }
    picture.width = fields.width;
    picture.height = fields.height;
    const bool wide = fields.maxValue > 255;
    const size_t samples = size_t{fields.width} * fields.height * fields.depth;
    std::vector<uint8_t> raw(samples * (wide ? 2 : 1));
    in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size()));
    if (in.gcount() != std::streamsize(raw.size())) {
        ADD_FAILURE() << "short Netpbm file: " << path;
        return {};
    }
    auto sample = [&](size_t i) -> uint32_t {
        return wide ? raw[2 * i] * 256u + raw[2 * i + 1] : raw[i];
    };
    const bool color = fields.depth >= 3;
    for (size_t pixel = 0; pixel < size_t{fields.width} * fields.height; ++pixel) {
        const size_t first = pixel * fields.depth;
        for (int c = 0; c < 3; ++c) {
            picture.rgb.push_back(To8Bits(sample(first + (color ? c : 0)), fields.maxValue));
        }
        if (fields.depth == 2 || fields.depth == 4) {
            picture.alpha.push_back(To8Bits(sample(first + fields.depth - 1), fields.maxValue));
        }
    }
    return picture;
}

RgbPicture ToRgb(const IndexedPicture& picture) {
    RgbPicture rgb{picture.width, picture.height, {}, {}};
    for (const uint8_t index : picture.indices) {
        const Color c = index < picture.palette.size() ? picture.palette[index] : Color{0, 0, 0};
        rgb.rgb.insert(rgb.rgb.end(), {c.red, c.green, c.blue});
    }
    return rgb;
}

RgbPicture ToRgb(const SamplePicture& picture) {
    RgbPicture rgb{picture.width, picture.height, {}, {}};
    const uint32_t maxValue = (1u << picture.bitDepth) - 1;
    const bool color = picture.channels >= 3;
    for (size_t first = 0; first < picture.samples.size(); first += picture.channels) {
        for (int c = 0; c < 3; ++c) {
            rgb.rgb.push_back(To8Bits(picture.samples[first + (color ? c : 0)], maxValue));
        }
        if (picture.channels == 2 || picture.channels == 4) {
            rgb.alpha.push_back(To8Bits(picture.samples[first + picture.channels - 1], maxValue));
        }
    }
    return rgb;
}

IndexedPicture RandomIndexed(uint32_t width, uint32_t height, int colorBits, std::mt19937& random) {
    IndexedPicture picture;
    picture.width = width;
    picture.height = height;
    picture.bitDepth = colorBits <= 1 ? 1 : colorBits <= 2 ? 2 : colorBits <= 4 ? 4 : 8;
    const size_t colors = size_t{1} << colorBits;
    std::uniform_int_distribution<int> byte(0, 255);
    for (size_t i = 0; i < colors; ++i) {
        picture.palette.push_back({static_cast<uint8_t>(byte(random)),
                                   static_cast<uint8_t>(byte(random)),
                                   static_cast<uint8_t>(byte(random))});
    }
    std::uniform_int_distribution<int> index(0, static_cast<int>(colors) - 1);
    for (size_t i = 0; i < size_t{width} * height; ++i)
        picture.indices.push_back(static_cast<uint8_t>(index(random)));
    return picture;
}

SamplePicture RandomSamples(uint32_t width, uint32_t height, int channels, int bitDepth,
                            std::mt19937& random) {
    SamplePicture picture{width, height, channels, bitDepth, {}};
    std::uniform_int_distribution<int> value(0, (1 << bitDepth) - 1);
    for (size_t i = 0; i < size_t{width} * height * channels; ++i) {
        picture.samples.push_back(static_cast<uint16_t>(value(random)));
    }
    return picture;
}

testing::AssertionResult SamePixels(const RgbPicture& expected, const RgbPicture& actual) {
    if (expected.width != actual.width || expected.height != actual.height) {
        return testing::AssertionFailure()
               << "size " << actual.width << " x " << actual.height << ", expected "
               << expected.width << " x " << expected.height;
    }
    if (expected.rgb.size() != actual.rgb.size()) {
        return testing::AssertionFailure() << "pixel data of " << actual.rgb.size()
                                           << " bytes, expected " << expected.rgb.size();
    }
    size_t differing = 0;
    size_t first = 0;
    for (size_t i = 0; i < expected.rgb.size(); i += 3) {
        if (std::memcmp(&expected.rgb[i], &actual.rgb[i], 3) != 0 && differing++ == 0)
            first = i / 3;
    }
    if (differing == 0) return testing::AssertionSuccess();
    const size_t x = first % expected.width, y = first / expected.width;
    auto hex = [](const std::vector<uint8_t>& rgb, size_t pixel) {
        char text[16];
        std::snprintf(text, sizeof text, "%02x%02x%02x", rgb[3 * pixel], rgb[3 * pixel + 1],
                      rgb[3 * pixel + 2]);
        return std::string(text);
    };
    return testing::AssertionFailure()
           << differing << " pixels differ; first at (" << x << ", " << y
           << "): " << hex(actual.rgb, first) << ", expected " << hex(expected.rgb, first);
}

}  // namespace test
