// Pictures for the tool's tests: PNG and Netpbm files written and read with libpng and a
// small Netpbm codec, compared as 8-bit RGB.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace test {

// The form every comparison uses: 8-bit red, green, blue per pixel, rows top first.
struct RgbPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> alpha;  // one per pixel when the file had alpha, else empty
};

struct Color {
    uint8_t red, green, blue;
};

struct IndexedPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 8;  // the PNG depth: 1, 2, 4 or 8
    std::vector<Color> palette;
    std::vector<uint8_t> indices;
    uint32_t xPerUnit = 0, yPerUnit = 0;  // written as pHYs when both are set
};

// Samples of a grey, grey+alpha, RGB or RGBA picture, channels per pixel, up to 16 bits.
struct SamplePicture {
    uint32_t width = 0;
    uint32_t height = 0;
    int channels = 3;  // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA
    int bitDepth = 8;  // PNG: 1, 2, 4, 8 or 16; Netpbm: maxval 2^bitDepth - 1
    std::vector<uint16_t> samples;
};

struct PngFacts {
    int colorType = -1;
    int bitDepth = 0;
    int paletteSize = 0;
    bool interlaced = false;
    bool transparency = false;  // a tRNS chunk (its alpha is in the picture read)
};

void WriteIndexedPng(const std::string& path, const IndexedPicture& picture,
                     bool interlaced = false);
void WriteSamplePng(const std::string& path, const SamplePicture& picture, bool interlaced = false);
// kind "P5", "P6" or "P7".
void WritePnm(const std::string& path, const std::string& kind, const SamplePicture& picture);

// Any PNG as 8-bit RGB (palette expanded, 16 bits rounded to 8); facts, when given, tell
// what the file held. Fails the test (and answers an empty picture) when it cannot be read.
RgbPicture ReadPng(const std::string& path, PngFacts* facts = nullptr);
// Binary PGM, PPM or PAM as 8-bit RGB, samples scaled with rounding.
RgbPicture ReadPnm(const std::string& path);

// The same picture as RGB.
RgbPicture ToRgb(const IndexedPicture& picture);
RgbPicture ToRgb(const SamplePicture& picture);  // 16-bit samples rounded to 8, alpha kept

IndexedPicture RandomIndexed(uint32_t width, uint32_t height, int colorBits, std::mt19937& random);
SamplePicture RandomSamples(uint32_t width, uint32_t height, int channels, int bitDepth,
                            std::mt19937& random);

testing::AssertionResult SamePixels(const RgbPicture& expected, const RgbPicture& actual);

}  // namespace test
