// Each kind of picture the second module reads, built from its format's
// definition: the fields and exact rows it loads to, and the answer to each
// malformed file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/protocol/result_codes.h"
#include "tests/pictures/picture_load.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using test::Be16;
using test::BmhdChunk;
using test::Bytes;
using test::CamgChunk;
using test::Chunk;
using test::CmapChunk;
using test::Concat;
using test::Container;
using test::Shape;

constexpr uint32_t HAM = test::CAMG_HAM;
constexpr uint32_t EHB = test::CAMG_EHB;

Bytes Page(const char* type, std::initializer_list<Bytes> chunks) {
    return Container("FORM", type, chunks);
}

Bytes Words(std::initializer_list<uint16_t> words) {
    Bytes bytes;
    for (uint16_t word : words) {
        const Bytes be = Be16(word);
        bytes.insert(bytes.end(), be.begin(), be.end());
    }
    return bytes;
}

// Host pixels of 24-bit rows: blue, green, red.
Bytes Bgr(std::initializer_list<uint32_t> rgb) {
    Bytes bytes;
    for (uint32_t color : rgb) {
        bytes.push_back(uint8_t(color));
        bytes.push_back(uint8_t(color >> 8));
        bytes.push_back(uint8_t(color >> 16));
    }
    return bytes;
}

// A VDAT chunk: the commands, then the data words.
Bytes Vdat(const Bytes& commands, std::initializer_list<uint16_t> data) {
    return Chunk("VDAT", Concat({Be16(uint16_t(2 + commands.size())), commands, Words(data)}));
}

// A PCHG header: uncompressed, the given kind of change, lines from start.
Bytes PchgHeader(uint16_t flags, uint16_t start, uint16_t lines, uint16_t compression = 0) {
    return Words({compression, flags, start, lines, lines, 0, 255, 0, 0, 0});
}

// FORM DEEP's chunks: the display size and compression, then each element's
// type (1 red, 2 green, 3 blue, 4 alpha) and bits.
Bytes Dgbl(uint16_t width, uint16_t height, uint16_t compression) {
    return Chunk("DGBL", Concat({Words({width, height, compression}), Bytes{1, 1}}));
}

Bytes Dpel(std::initializer_list<uint16_t> typesAndBits) {
    return Chunk("DPEL", Concat({Bytes{0, 0, 0, uint8_t(typesAndBits.size() / 2)},
                                 Words(typesAndBits)}));
}

const Bytes RGB_ELEMENTS = Dpel({1, 8, 2, 8, 3, 8});
const Bytes RGBA_ELEMENTS = Dpel({1, 8, 2, 8, 3, 8, 4, 8});

// A TVDC chunk: 16 signed deltas, each picked by a nibble; 0 is followed by a
// count of repeats.
Bytes Tvdc(std::initializer_list<int16_t> deltas) {
    Bytes bytes;
    for (int16_t delta : deltas) {
        const Bytes be = Be16(uint16_t(delta));
        bytes.insert(bytes.end(), be.begin(), be.end());
    }
    return Chunk("TVDC", bytes);
}

// Deltas of 1 to 15 after the 0.
const Bytes COUNTING_DELTAS = Tvdc({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});

struct PictureCase {
    const char* name;
    Bytes file;
    int32_t infoAnswer;
    int32_t loadAnswer;
    int32_t bitsPerPixel;
    Bytes pixels;
};

const std::vector<uint32_t> GREYS = {0x000000, 0xFFFFFF};
const std::vector<uint32_t> SIXTEEN(16, 0);

std::vector<PictureCase> Cases() {
    const std::vector<uint32_t> base = {0x102030, 0, 0, 0, 0, 0x405060};
    return {
        // FORM PBM: a byte per pixel, rows padded to even length.
        {"PbmStoredOddWidth",
         Page("PBM ", {BmhdChunk(Shape(3, 2, 8)), CmapChunk(GREYS),
                       Chunk("BODY", Bytes{1, 2, 3, 9, 4, 5, 6, 9})}),
         RESULT_OK, RESULT_OK, 8, Bytes{1, 2, 3, 0, 4, 5, 6, 0}},
        {"PbmByteRun1",
         Page("PBM ", {BmhdChunk(Shape(4, 1, 8, 1)), CmapChunk(GREYS),
                       Chunk("BODY", Bytes{0xFD, 7})}),
         RESULT_OK, RESULT_OK, 8, Bytes{7, 7, 7, 7}},
        {"PbmOfFourPlanesPacksItsValues",
         Page("PBM ", {BmhdChunk(Shape(4, 1, 4)), CmapChunk(GREYS),
                       Chunk("BODY", Bytes{1, 2, 3, 0xFF})}),
         RESULT_OK, RESULT_OK, 4, Bytes{0x12, 0x3F, 0, 0}},
        {"PbmOfNinePlanesIsRefused",
         Page("PBM ", {BmhdChunk(Shape(4, 1, 9)), Chunk("BODY", Bytes(8, 0))}),
         RESULT_UNSUPPORTED_VARIANT, 0, 0, {}},
        {"PbmWithoutBody", Page("PBM ", {BmhdChunk(Shape(4, 1, 8)), CmapChunk(GREYS)}),
         RESULT_NOT_THIS_FORMAT, 0, 0, {}},
        // ILBM compression 2: a VDAT per plane, decoded down its columns.
        {"VdatLiteralWords",
         Page("ILBM", {BmhdChunk(Shape(16, 2, 1, 2)), CmapChunk(GREYS),
                       Chunk("BODY", Vdat(Bytes{0xFF, 0xFF}, {0xF000, 0x000F}))}),
         RESULT_OK, RESULT_OK, 1, Bytes{0xF0, 0, 0, 0, 0, 0x0F, 0, 0}},
        {"VdatRepeatedWord",
         Page("ILBM", {BmhdChunk(Shape(16, 2, 1, 2)), CmapChunk(GREYS),
                       Chunk("BODY", Vdat(Bytes{2}, {0xAAAA}))}),
         RESULT_OK, RESULT_OK, 1, Bytes{0xAA, 0xAA, 0, 0, 0xAA, 0xAA, 0, 0}},
        {"VdatCountsFromTheDataWords",
         Page("ILBM", {BmhdChunk(Shape(32, 1, 1, 2)), CmapChunk(GREYS),
                       Chunk("BODY", Vdat(Bytes{1}, {2, 0x8001}))}),
         RESULT_OK, RESULT_OK, 1, Bytes{0x80, 0x01, 0x80, 0x01}},
        {"VdatMissing",
         Page("ILBM", {BmhdChunk(Shape(16, 2, 1, 2)), CmapChunk(GREYS),
                       Chunk("BODY", Chunk("XDAT", Bytes(6, 0)))}),
         RESULT_OK, RESULT_NOT_THIS_FORMAT, 1, {}},
        {"VdatCommandWithoutItsWord",
         Page("ILBM", {BmhdChunk(Shape(16, 2, 1, 2)), CmapChunk(GREYS),
                       Chunk("BODY", Vdat(Bytes{0xFE}, {0x1234}))}),
         RESULT_OK, RESULT_NOT_THIS_FORMAT, 1, {}},
        {"VdatPageTooLargeToHold",
         Page("ILBM", {BmhdChunk(Shape(64000, 64000, 1, 2)), CmapChunk(GREYS),
                       Chunk("BODY", Vdat(Bytes{2}, {0xAAAA}))}),
         RESULT_TOO_LARGE, RESULT_TOO_LARGE, 1, {}},
        {"VdatCommandCountBeyondTheChunk",
         Page("ILBM", {BmhdChunk(Shape(16, 2, 1, 2)), CmapChunk(GREYS),
                       Chunk("BODY", Chunk("VDAT", Bytes{0x00, 0x40, 2, 0}))}),
         RESULT_OK, RESULT_NOT_THIS_FORMAT, 1, {}},
        // FORM ACBM: ABIT holds every row of plane 0, then of plane 1.
        {"AcbmContiguousPlanes",
         Page("ACBM", {BmhdChunk(Shape(16, 2, 2)), CmapChunk({0, 0, 0, 0}),
                       Chunk("ABIT", Bytes{0xFF, 0x00, 0x0F, 0x00, 0xF0, 0xF0, 0x00, 0xFF})}),
         RESULT_OK, RESULT_OK, 2, Bytes{0xFF, 0x55, 0xAA, 0x00, 0x00, 0x55, 0xAA, 0xAA}},
        {"AcbmAbitCutShort",
         Page("ACBM", {BmhdChunk(Shape(16, 2, 2)), CmapChunk({0, 0, 0, 0}),
                       Chunk("ABIT", Bytes{0xFF, 0x00, 0x0F, 0x00, 0xF0, 0xF0})}),
         RESULT_OK, RESULT_NOT_THIS_FORMAT, 2, {}},
        {"AcbmCompressedIsRefused",
         Page("ACBM", {BmhdChunk(Shape(16, 1, 1, 1)), CmapChunk(GREYS),
                       Chunk("ABIT", Bytes{1, 0xFF, 0})}),
         RESULT_UNSUPPORTED_VARIANT, 0, 0, {}},
        // HAM as the display shows it: values scaled, each line from colour 0.
        {"Ham6ScaledFromColourZero",
         Page("ILBM", {BmhdChunk(Shape(4, 1, 6)), CmapChunk(base), CamgChunk(HAM),
                       Chunk("BODY", test::PlanarRows({{0x31, 0x2F, 0x1F, 0x05}}, 4, 6))}),
         RESULT_OK, RESULT_OK, 24, Bgr({0x101130, 0xFF1130, 0xFF11FF, 0x405060})},
        {"Ham8Scaled",
         Page("ILBM", {BmhdChunk(Shape(4, 1, 8)), CmapChunk(base), CamgChunk(HAM),
                       Chunk("BODY", test::PlanarRows({{0xBF, 0x41, 0xC2, 0x05}}, 4, 8))}),
         RESULT_OK, RESULT_OK, 24, Bgr({0xFF2030, 0xFF2004, 0xFF0804, 0x405060})},
        {"Ham5TakesTheSixthPlaneAsZero",
         Page("ILBM", {BmhdChunk(Shape(4, 1, 5)), CmapChunk(base), CamgChunk(HAM),
                       Chunk("BODY", test::PlanarRows({{0x1F, 0x05, 0x11, 0x00}}, 4, 5))}),
         RESULT_OK, RESULT_OK, 24, Bgr({0x1020FF, 0x405060, 0x405011, 0x102030})},
        // A mask plane becomes alpha: 32-bit pixels of alpha, blue, green, red.
        {"MaskPlaneAsAlpha",
         Page("ILBM", {BmhdChunk(Shape(4, 1, 1, 0, 1)), CmapChunk({0x112233, 0x445566}),
                       Chunk("BODY", Bytes{0x50, 0, 0x30, 0})}),
         RESULT_OK, RESULT_OK, 32,
         Bytes{0, 0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0xFF, 0x33, 0x22, 0x11, 0xFF, 0x66,
               0x55, 0x44}},
        // Colours per line.
        {"ShamSetsEachLinesBaseColours",
         Page("ILBM", {BmhdChunk(Shape(4, 2, 6)), CmapChunk(SIXTEEN), CamgChunk(HAM),
                       Chunk("SHAM", Concat({Words({0}), Words({0, 0xF00}), Bytes(28, 0),
                                             Words({0, 0x0F0}), Bytes(28, 0)})),
                       Chunk("BODY", test::PlanarRows({{1, 1, 0x2F, 0}, {1, 0x3F, 1, 0}}, 4, 6))}),
         RESULT_OK, RESULT_OK, 24,
         Concat({Bgr({0xFF0000, 0xFF0000, 0xFF0000, 0}), Bgr({0x00FF00, 0x00FF00, 0x00FF00, 0})})},
        {"CtblGivesAnIndexedPageAPalettePerLine",
         Page("ILBM", {BmhdChunk(Shape(4, 2, 2)), CmapChunk({0, 0, 0, 0}),
                       Chunk("CTBL", Concat({Words({0x00F}), Bytes(30, 0), Words({0xFFF, 0x840}),
                                             Bytes(28, 0)})),
                       Chunk("BODY", test::PlanarRows({{0, 0, 1, 1}, {0, 1, 0, 1}}, 4, 2))}),
         RESULT_OK, RESULT_OK, 24,
         Concat({Bgr({0x0000FF, 0x0000FF, 0, 0}), Bgr({0xFFFFFF, 0x884400, 0xFFFFFF, 0x884400})})},
        {"PchgSmallChangesFromTheirLines",
         Page("ILBM", {BmhdChunk(Shape(4, 3, 1)), CmapChunk(GREYS),
                       Chunk("PCHG", Concat({PchgHeader(1, 1, 2), Bytes{0xC0, 0, 0, 0},
                                             Bytes{1, 0}, Words({0x0F00}), Bytes{1, 1},
                                             Words({0x100F, 0x2FFF})})),
                       Chunk("BODY", test::PlanarRows({{0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}},
                                                      4, 1))}),
         RESULT_OK, RESULT_OK, 24,
         Concat({Bgr({0, 0xFFFFFF, 0, 0xFFFFFF}), Bgr({0xFF0000, 0xFFFFFF, 0xFF0000, 0xFFFFFF}),
                 Bgr({0xFF0000, 0x0000FF, 0xFF0000, 0x0000FF})})},
        {"PchgBigChanges",
         Page("ILBM", {BmhdChunk(Shape(4, 2, 1)), CmapChunk(GREYS),
                       Chunk("PCHG", Concat({PchgHeader(2, 1, 1), Bytes{0x80, 0, 0, 0},
                                             Words({1, 1}), Bytes{0, 0x12, 0x34, 0x56}})),
                       Chunk("BODY", test::PlanarRows({{0, 1, 0, 1}, {0, 1, 0, 1}}, 4, 1))}),
         RESULT_OK, RESULT_OK, 24,
         Concat({Bgr({0, 0xFFFFFF, 0, 0xFFFFFF}), Bgr({0, 0x125634, 0, 0x125634})})},
        {"PchgChangesCutShortStopAtTheChunksEnd",
         Page("ILBM", {BmhdChunk(Shape(4, 2, 1)), CmapChunk(GREYS),
                       Chunk("PCHG", Concat({PchgHeader(1, 0, 2), Bytes{0xC0, 0, 0, 0},
                                             Bytes{1, 0}, Words({0x0F00}), Bytes{5, 0}})),
                       Chunk("BODY", test::PlanarRows({{0, 1, 0, 1}, {0, 1, 0, 1}}, 4, 1))}),
         RESULT_OK, RESULT_OK, 24,
         Concat({Bgr({0xFF0000, 0xFFFFFF, 0xFF0000, 0xFFFFFF}),
                 Bgr({0xFF0000, 0xFFFFFF, 0xFF0000, 0xFFFFFF})})},
        {"PchgCompressedIsLeftUnapplied",
         Page("ILBM", {BmhdChunk(Shape(4, 1, 1)), CmapChunk(GREYS),
                       Chunk("PCHG", Concat({PchgHeader(1, 0, 1, 1), Bytes(12, 0)})),
                       Chunk("BODY", test::PlanarRows({{0, 1, 0, 1}}, 4, 1))}),
         RESULT_OK, RESULT_OK, 24, Bgr({0, 0xFFFFFF, 0, 0xFFFFFF})},
        // RGBN and RGB8: run-counted pixels, runs going on across rows.
        {"RgbnRuns",
         Page("RGBN", {BmhdChunk(Shape(2, 2, 13, 4)), Chunk("BODY", Words({0xF003, 0x00F1}))}),
         RESULT_OK, RESULT_OK, 24,
         Concat({Bgr({0xFF0000, 0xFF0000}), Bytes{0, 0}, Bgr({0xFF0000, 0x0000FF}), Bytes{0, 0}})},
        {"Rgb8CountInTheNextByte",
         Page("RGB8", {BmhdChunk(Shape(4, 1, 25, 4)), Chunk("BODY", Bytes{0x10, 0x20, 0x30, 0, 4})}),
         RESULT_OK, RESULT_OK, 24, Bgr({0x102030, 0x102030, 0x102030, 0x102030})},
        {"Rgb8CountInTheNextWord",
         Page("RGB8", {BmhdChunk(Shape(4, 1, 25, 4)),
                       Chunk("BODY", Bytes{0x10, 0x20, 0x30, 0x80, 0, 0, 4})}),
         RESULT_OK, RESULT_OK, 24, Bgr({0x102030, 0x102030, 0x102030, 0x102030})},
        {"Rgb8BodyEndsInARow",
         Page("RGB8", {BmhdChunk(Shape(4, 1, 25, 4)), Chunk("BODY", Bytes{0x10, 0x20, 0x30, 2})}),
         RESULT_OK, RESULT_NOT_THIS_FORMAT, 24, {}},
        // FORM DEEP: chunky pixels of the DPEL's elements, stored or ByteRun1 per row.
        {"DeepStoredRgb",
         Page("DEEP", {Dgbl(2, 2, 0), RGB_ELEMENTS,
                       Chunk("DBOD", Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})}),
         RESULT_OK, RESULT_OK, 24,
         Concat({Bgr({0x010203, 0x040506}), Bytes{0, 0}, Bgr({0x070809, 0x0A0B0C}), Bytes{0, 0}})},
        {"DeepElementsInTheirOwnOrderWithAlpha",
         Page("DEEP", {Dgbl(1, 1, 0), Dpel({4, 8, 3, 8, 2, 8, 1, 8}),
                       Chunk("DBOD", Bytes{0x80, 0x10, 0x20, 0x30})}),
         RESULT_OK, RESULT_OK, 32, Bytes{0x80, 0x10, 0x20, 0x30}},
        {"DeepRunLengthRows",
         Page("DEEP", {Dgbl(2, 1, 1), RGB_ELEMENTS, Chunk("DBOD", Bytes{0xFB, 0x55})}),
         RESULT_OK, RESULT_OK, 24, Bytes{0x55, 0x55, 0x55, 0x55, 0x55, 0x55, 0, 0}},
        {"DeepLocationGivesThePageSize",
         Page("DEEP", {Dgbl(640, 480, 0), RGB_ELEMENTS, Chunk("DLOC", Words({1, 1, 5, 5})),
                       Chunk("DBOD", Bytes{9, 8, 7})}),
         RESULT_OK, RESULT_OK, 24, Bytes{7, 8, 9, 0}},
        {"DeepStoredBodyCutShort",
         Page("DEEP", {Dgbl(2, 2, 0), RGB_ELEMENTS, Chunk("DBOD", Bytes(11, 0))}),
         RESULT_NOT_THIS_FORMAT, 0, 0, {}},
        {"DeepRunLengthBodyEndsInARow",
         Page("DEEP", {Dgbl(2, 2, 1), RGB_ELEMENTS, Chunk("DBOD", Bytes{0xFB, 0x55})}),
         RESULT_OK, RESULT_NOT_THIS_FORMAT, 24, {}},
        {"DeepWithoutElements", Page("DEEP", {Dgbl(1, 1, 0), Chunk("DBOD", Bytes{1, 2, 3})}),
         RESULT_NOT_THIS_FORMAT, 0, 0, {}},
        {"DeepWithoutBody", Page("DEEP", {Dgbl(1, 1, 0), RGB_ELEMENTS}),
         RESULT_NOT_THIS_FORMAT, 0, 0, {}},
        {"DeepGlobalsCutShort",
         Page("DEEP", {Chunk("DGBL", Words({1, 1})), RGB_ELEMENTS, Chunk("DBOD", Bytes{1, 2, 3})}),
         RESULT_NOT_THIS_FORMAT, 0, 0, {}},
        {"DeepElementsBeyondTheirChunk",
         Page("DEEP", {Dgbl(1, 1, 0), Chunk("DPEL", Concat({Bytes{0, 0, 0, 3}, Words({1, 8, 2, 8})})),
                       Chunk("DBOD", Bytes{1, 2, 3})}),
         RESULT_NOT_THIS_FORMAT, 0, 0, {}},
        {"DeepOtherCompressionIsRefused",
         Page("DEEP", {Dgbl(1, 1, 4), RGB_ELEMENTS, Chunk("DBOD", Bytes{1, 2, 3})}),
         RESULT_UNSUPPORTED_VARIANT, 0, 0, {}},
        {"DeepSixteenBitElementsAreRefused",
         Page("DEEP", {Dgbl(1, 1, 0), Dpel({1, 16, 2, 16, 3, 16}), Chunk("DBOD", Bytes(6, 0))}),
         RESULT_UNSUPPORTED_VARIANT, 0, 0, {}},
        {"DeepWithoutBlueIsRefused",
         Page("DEEP", {Dgbl(1, 1, 0), Dpel({1, 8, 2, 8, 2, 8}), Chunk("DBOD", Bytes{1, 2, 3})}),
         RESULT_UNSUPPORTED_VARIANT, 0, 0, {}},
        {"DeepTooLarge",
         Page("DEEP", {Dgbl(64001, 1, 1), RGB_ELEMENTS, Chunk("DBOD", Bytes{0x81, 0})}),
         RESULT_TOO_LARGE, 0, 0, {}},
        // TVDC: each element of a row as nibbles picking deltas, from 0 on each row;
        // a delta of 0 repeats the value by the next nibble; elements on whole bytes.
        // Host pixels of 32 bits: alpha, blue, green, red.
        {"TvdcDeltasModulo256AndRunsOfTheZeroDelta",
         Page("DEEP", {Dgbl(3, 2, 5), RGBA_ELEMENTS,
                       Tvdc({0, 1, 0x10, -1, 300, 256, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}),
                       Chunk("DBOD", Bytes{0x12, 0x40, 0x02, 0x35, 0x10, 0x20, 0x1F,  //
                                           0x10, 0x01, 0x33, 0x30, 0x66, 0x60, 0x02})}),
         RESULT_OK, RESULT_OK, 32,
         Bytes{16, 255, 0, 1, 16, 255, 0, 17, 16, 0, 0, 61,  //
               0, 7, 255, 1, 0, 14, 254, 1, 0, 21, 253, 2}},
        {"TvdcElementsInTheirOwnOrder",
         Page("DEEP", {Dgbl(1, 1, 5), Dpel({4, 8, 3, 8, 2, 8, 1, 8}),
                       Tvdc({5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}),
                       Chunk("DBOD", Bytes{0x00, 0x10, 0x20, 0x30})}),
         RESULT_OK, RESULT_OK, 32, Bytes{5, 1, 2, 3}},
        {"TvdcWithoutItsTable", Page("DEEP", {Dgbl(1, 1, 5), RGBA_ELEMENTS, Chunk("DBOD", Bytes(4, 0))}),
         RESULT_NOT_THIS_FORMAT, 0, 0, {}},
        {"TvdcTableAfterTheBody",
         Page("DEEP", {Dgbl(1, 1, 5), RGBA_ELEMENTS, Chunk("DBOD", Bytes(4, 0x10)), COUNTING_DELTAS}),
         RESULT_NOT_THIS_FORMAT, 0, 0, {}},
        {"TvdcTableCutShort",
         Page("DEEP", {Dgbl(1, 1, 5), RGBA_ELEMENTS, Chunk("TVDC", Bytes(31, 1)),
                       Chunk("DBOD", Bytes(4, 0x10))}),
         RESULT_NOT_THIS_FORMAT, 0, 0, {}},
        {"TvdcOfThreeElementsIsRefused",
         Page("DEEP", {Dgbl(1, 1, 5), RGB_ELEMENTS, COUNTING_DELTAS, Chunk("DBOD", Bytes(3, 0x10))}),
         RESULT_UNSUPPORTED_VARIANT, 0, 0, {}},
        {"TvdcRunPastTheRowsEnd",
         Page("DEEP", {Dgbl(2, 1, 5), RGBA_ELEMENTS, COUNTING_DELTAS,
                       Chunk("DBOD", Bytes{0x02, 0x11, 0x11, 0x11})}),
         RESULT_OK, RESULT_NOT_THIS_FORMAT, 32, {}},
        {"TvdcBodyEndsInARow",
         Page("DEEP", {Dgbl(2, 2, 5), RGBA_ELEMENTS, COUNTING_DELTAS,
                       Chunk("DBOD", Bytes{0x11, 0x11, 0x11, 0x11, 0x11})}),
         RESULT_OK, RESULT_NOT_THIS_FORMAT, 32, {}},
        // The last count would be the next chunk's first nibble (ANNO's 4), which
        // ends the row: the DBOD ends first.
        {"TvdcCountBeyondTheBodysEnd",
         Page("DEEP", {Dgbl(8, 1, 5), RGBA_ELEMENTS, COUNTING_DELTAS,
                       Chunk("DBOD", Concat({Bytes(12, 0x11), Bytes{0x11, 0x10}})),
                       Chunk("ANNO", Bytes{'x', 'y'})}),
         RESULT_OK, RESULT_NOT_THIS_FORMAT, 32, {}},
        {"TvdcWidestPageOverATinyBody",
         Page("DEEP", {Dgbl(64000, 4000, 5), RGBA_ELEMENTS, COUNTING_DELTAS,
                       Chunk("DBOD", Bytes{0x11, 0x11, 0x11, 0x11})}),
         RESULT_OK, RESULT_NOT_THIS_FORMAT, 32, {}},
        // A LIST: its PROP gives the FORMs of the PROP's type what they lack.
        {"ListWithoutPropReadsLikeACat",
         Container("LIST", "ILBM", {Page("ILBM", {BmhdChunk(Shape(16, 1, 1)), CmapChunk(GREYS),
                                                   Chunk("BODY", Bytes{0xF0, 0x0F})})}),
         RESULT_OK, RESULT_OK, 1, Bytes{0xF0, 0x0F, 0, 0}},
        {"ListPropBmhdCutShort",
         Container("LIST", "ILBM", {Container("PROP", "ILBM", {Chunk("BMHD", Bytes(10, 0))}),
                                    Page("ILBM", {Chunk("BODY", Bytes{0xF0, 0x0F})})}),
         RESULT_NOT_THIS_FORMAT, 0, 0, {}},
        {"ListPropChunkBeyondTheProp",
         Container("LIST", "ILBM",
                   {Container("PROP", "ILBM", {Concat({test::Text("CMAP"), test::Be32(64),
                                                        Bytes(6, 0)})}),
                    Page("ILBM", {BmhdChunk(Shape(16, 1, 1)), Chunk("BODY", Bytes{0xF0, 0x0F})})}),
         RESULT_NOT_THIS_FORMAT, 0, 0, {}},
        {"ListPropOfAnotherTypeGivesNoBmhd",
         Container("LIST", "ILBM", {Container("PROP", "PBM ", {BmhdChunk(Shape(16, 1, 1))}),
                                    Page("ILBM", {Chunk("BODY", Bytes{0xF0, 0x0F})})}),
         RESULT_READ_FAILED, 0, 0, {}},
        {"RgbnOfAnotherCompressionIsRefused",
         Page("RGBN", {BmhdChunk(Shape(2, 1, 13, 1)), Chunk("BODY", Words({0xF002}))}),
         RESULT_UNSUPPORTED_VARIANT, 0, 0, {}},
    };
}

// Printed by its name: the record's padding holds no value.
void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class PictureCases : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureCases, LoadToTheirDefinitionsRows) {
    const PictureCase& c = GetParam();
    test::TempDir dir;
    const test::LoadedPage page = test::LoadPage(dir.Write("page.iff", c.file));
    ASSERT_EQ(page.infoAnswer, c.infoAnswer);
    if (c.infoAnswer != RESULT_OK) return;
    EXPECT_EQ(page.info.bitsPerPixel, c.bitsPerPixel);
    ASSERT_EQ(page.loadAnswer, c.loadAnswer);
    if (c.loadAnswer == RESULT_OK) {
        EXPECT_EQ(page.pixels, c.pixels);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, PictureCases, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<PictureCase>& info) {
                             return std::string(info.param.name);
                         });

// A CAT of pictures of several kinds: every picture FORM is a page, in order.
TEST(PictureContainers, CatCountsEveryPictureForm) {
    test::TempDir dir;
    const Bytes pbm = Page("PBM ", {BmhdChunk(Shape(4, 1, 8)), CmapChunk(GREYS),
                                    Chunk("BODY", Bytes{1, 2, 3, 4})});
    const Bytes ilbm = Page("ILBM", {BmhdChunk(Shape(16, 1, 1)), CmapChunk(GREYS),
                                     Chunk("BODY", Bytes{0xF0, 0x0F})});
    const Bytes other = Page("ABCD", {Chunk("DATA", Bytes{1, 2})});
    const std::string path = dir.Write("album.iff", Container("CAT ", "    ", {pbm, other, ilbm}));
    const test::LoadedPage first = test::LoadPage(path, 1);
    ASSERT_EQ(first.loadAnswer, RESULT_OK);
    EXPECT_EQ(first.info.pageCount, 2);
    EXPECT_EQ(first.pixels, (Bytes{1, 2, 3, 4}));
    const test::LoadedPage second = test::LoadPage(path, 2);
    ASSERT_EQ(second.loadAnswer, RESULT_OK);
    EXPECT_EQ(second.info.pageNumber, 2u);
    EXPECT_EQ(second.pixels, (Bytes{0xF0, 0x0F, 0, 0}));
}

// A LIST's PROP ILBM gives its FORMs the BMHD and CMAP they lack; a FORM's own
// BMHD and CMAP come before the PROP's.
TEST(PictureContainers, ListPropGivesItsFormsTheirHeaderAndColours) {
    test::TempDir dir;
    const Bytes prop = Container("PROP", "ILBM", {BmhdChunk(Shape(16, 1, 1)),
                                                  CmapChunk({0x102030, 0x405060})});
    const Bytes bare = Page("ILBM", {Chunk("BODY", Bytes{0xF0, 0x0F})});
    const Bytes own = Page("ILBM", {BmhdChunk(Shape(8, 1, 2)),
                                    CmapChunk({0, 0xFF0000, 0x00FF00, 0x0000FF}),
                                    Chunk("BODY", Bytes{0xAA, 0, 0xCC, 0})});
    const std::string path = dir.Write("list.iff", Container("LIST", "ILBM", {prop, bare, own}));
    const test::LoadedPage first = test::LoadPage(path, 1);
    ASSERT_EQ(first.loadAnswer, RESULT_OK);
    EXPECT_EQ(first.info.pageCount, 2);
    EXPECT_EQ(first.pixels, (Bytes{0xF0, 0x0F, 0, 0}));
    EXPECT_EQ(first.palette, (Bytes{0x30, 0x20, 0x10, 0, 0x60, 0x50, 0x40, 0}));
    const test::LoadedPage second = test::LoadPage(path, 2);
    ASSERT_EQ(second.loadAnswer, RESULT_OK);
    EXPECT_EQ(second.info.width, 8);
    EXPECT_EQ(second.pixels, (Bytes{0xE4, 0xE4, 0, 0}));
    EXPECT_EQ(second.palette,
              (Bytes{0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0}));
}

// Colours 32-63 of an EHB page are the halves of 0-31, whatever the file stores.
TEST(PicturePalettes, ExtraHalfbriteHalvesTheFirst32Colours) {
    std::vector<uint32_t> cmap(64, 0xFFFFFF);
    cmap[1] = 0x80FE42;
    test::TempDir dir;
    const test::LoadedPage page = test::LoadPage(dir.Write(
        "ehb.iff", Page("ILBM", {BmhdChunk(Shape(16, 1, 6)), CmapChunk(cmap), CamgChunk(EHB),
                                 Chunk("BODY", test::PlanarRows({{33}}, 16, 6))})));
    ASSERT_EQ(page.loadAnswer, RESULT_OK);
    ASSERT_EQ(page.palette.size(), 64u * 4);
    EXPECT_EQ(Bytes(page.palette.begin() + 33 * 4, page.palette.begin() + 34 * 4),
              (Bytes{0x21, 0x7F, 0x40, 0}));
}

// A page without CMAP but with a CMYK chunk takes its colours from the inks.
TEST(PicturePalettes, CmykChunkGivesThePalette) {
    test::TempDir dir;
    const Bytes cmyk{0, 0, 0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 128, 0, 0};
    const test::LoadedPage page = test::LoadPage(dir.Write(
        "cmyk.iff", Page("ILBM", {BmhdChunk(Shape(16, 1, 2)), Chunk("CMYK", cmyk),
                                  Chunk("BODY", test::PlanarRows({{0, 1, 2, 3}}, 16, 2))})));
    ASSERT_EQ(page.loadAnswer, RESULT_OK);
    EXPECT_EQ(page.info.colorKind, 0);
    EXPECT_EQ(page.palette, (Bytes{255, 255, 255, 0, 0, 0, 0, 0, 255, 255, 0, 0, 255, 127, 255, 0}));
}

}  // namespace
