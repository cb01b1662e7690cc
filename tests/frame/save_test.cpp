// fltSave end to end: whole files byte for byte, every failure path with its
// answer and its clean-up, multi-page targets, and round trips through fltLoad
// and through an independent reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "frame/filter_api.h"
#include "frame/protocol/format_info.h"
#include "host/kernel.h"
#include "tests/support/allocation_faults.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/info_request.h"
#include "tests/support/load_host.h"
#include "tests/support/peer_command.h"
#include "tests/support/save_host.h"
#include "tests/support/temp_dir.h"

namespace {

using test::Be32;
using test::Bytes;
using test::Concat;
using test::SaveHost;
using test::Text;

// ---- Pages used throughout ---------------------------------------------------

// 16 × 2, 1 bit, black and white; the top row all 0, the second alternating 1, 0.
void FillTwoRowPage(SaveHost& host) {
    host.SetColor(0, 0x000000);
    host.SetColor(1, 0xFFFFFF);
    for (int32_t x = 0; x < 16; x += 2) host.SetPixel(x, 1, 1);
}

const Bytes TWO_ROW_PAGE = {
    0x46, 0x4F, 0x52, 0x4D, 0x00, 0x00, 0x00, 0x3A, 0x49, 0x4C, 0x42, 0x4D,  // FORM 58 ILBM
    0x42, 0x4D, 0x48, 0x44, 0x00, 0x00, 0x00, 0x14,                          // BMHD 20
    0x00, 0x10, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
    0x01, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x10, 0x00, 0x02,
    0x43, 0x4D, 0x41, 0x50, 0x00, 0x00, 0x00, 0x06,  // CMAP 6
    0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,
    0x42, 0x4F, 0x44, 0x59, 0x00, 0x00, 0x00, 0x04,  // BODY 4
    0xFF, 0x00, 0xFF, 0xAA,
};

Bytes Repeated(std::initializer_list<uint8_t> bytes, size_t times) {
    Bytes out;
    for (size_t i = 0; i < times; ++i) out.insert(out.end(), bytes);
    return out;
}

// Square pixels (1:1) whatever the page's shape.
Bytes BmhdBytes(uint16_t width, uint16_t height, uint8_t planes) {
    return Concat({test::Be16(width), test::Be16(height), Bytes(4, 0),
                   {planes, 0, 1, 0, 0, 0, 1, 1}, test::Be16(width),
                   test::Be16(height)});
}

// ---- Loading back ---------------------------------------------------------------

struct LoadedPage {
    int32_t answer = 0;
    int32_t stride = 0;
    int32_t bitsPerPixel = 0;
    Bytes rows;
    std::vector<uint32_t> palette;  // 0xRRGGBB

    uint32_t Pixel(int32_t x, int32_t y) const {
        uint32_t value = 0;
        for (int k = 0; k < bitsPerPixel; ++k) {
            const int64_t position = int64_t(x) * bitsPerPixel + k;
            const uint8_t byte = rows[size_t(y) * size_t(stride) + size_t(position / 8)];
            value = (value << 1) | ((byte >> (7 - position % 8)) & 1u);
        }
        return value;
    }
};

LoadedPage Load(const std::string& path, const SaveHost& saved, uint32_t pageNumber = 1) {
    LoadedPage page;
    page.bitsPerPixel = saved.bitmap.bitsPerPixel;
    page.stride = int32_t(HostStride(page.bitsPerPixel, saved.bitmap.width));
    test::LoadHost host(page.stride);
    page.answer = host.Load(path, pageNumber);
    // Rows never delivered read as 0; rows beyond the page stay to be seen.
    page.rows = host.Pixels();
    const size_t pageBytes = size_t(page.stride) * size_t(saved.bitmap.height);
    if (page.rows.size() < pageBytes) page.rows.resize(pageBytes, 0);
    if (host.Palette() != nullptr) {
        const uint32_t count = KernelPaletteSize(host.Palette());
        Bytes entries(size_t(count) * 4);
        KernelGetPaletteEntries(host.Palette(), 0, count, entries.data());
        for (uint32_t i = 0; i < count; ++i) {
            page.palette.push_back((uint32_t(entries[4 * i + 2]) << 16) |
                                   (uint32_t(entries[4 * i + 1]) << 8) | entries[4 * i]);
        }
    }
    return page;
}

// Random pixels, and random bits in the row padding too, with a random colour table.
void FillRandom(SaveHost& host, std::mt19937& rng) {
    for (auto& byte : host.pixels) byte = uint8_t(rng());
    for (uint32_t i = 0; i < 256; ++i) host.SetColor(i, rng() & 0xFFFFFF);
}

Bytes CatOf2Pages() {
    return Concat({Text("CAT "), Be32(4 + 2 * 66), Text("ILBM"), TWO_ROW_PAGE, TWO_ROW_PAGE});
}

// ---- Whole files ------------------------------------------------------------------

struct FileCase {
    const char* name;
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    void (*fill)(SaveHost&);
    Bytes expected;
};

// Printed by its name: the record's padding holds no value.
void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

class SaveWholeFile : public testing::TestWithParam<FileCase> {};

TEST_P(SaveWholeFile, WritesExactlyTheseBytes) {
    const FileCase& c = GetParam();
    test::TempDir dir;
    const std::string path = dir.File("page.iff");
    SaveHost host(c.width, c.height, c.bitsPerPixel);
    c.fill(host);
    SaveRequest request = host.Request(path.c_str());
    ASSERT_EQ(fltSave(&request), 1);
    EXPECT_EQ(test::ReadWholeFile(path), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, SaveWholeFile,
    testing::Values(
        FileCase{"TwoRowsBlackAndWhite", 16, 2, 1, FillTwoRowPage, TWO_ROW_PAGE},
        // The compressed row 01 01 02 is odd: the BODY gets a pad byte and counts it.
        FileCase{"OddBodyIsPadded", 16, 1, 1,
                 [](SaveHost& host) {
                     host.pixels[0] = 0x01;
                     host.pixels[1] = 0x02;
                 },
                 Concat({Text("FORM"), Be32(58), Text("ILBM"), Text("BMHD"), Be32(20),
                         BmhdBytes(16, 1, 1), Text("CMAP"), Be32(6), Bytes(6, 0),
                         Text("BODY"), Be32(4), {0x01, 0x01, 0x02, 0x00}})},
        // No pixels in a row: no BODY bytes at all.
        FileCase{"WidthZero", 0, 2, 1, [](SaveHost&) {},
                 Concat({Text("FORM"), Be32(54), Text("ILBM"), Text("BMHD"), Be32(20),
                         BmhdBytes(0, 2, 1), Text("CMAP"), Be32(6), Bytes(6, 0),
                         Text("BODY"), Be32(0)})},
        // 24 plane rows of 00 00, each compressed by itself: 24 × FF 00; no CMAP.
        FileCase{"TrueColourBlack", 16, 1, 24, [](SaveHost&) {},
                 Concat({Text("FORM"), Be32(88), Text("ILBM"), Text("BMHD"), Be32(20),
                         BmhdBytes(16, 1, 24), Text("BODY"), Be32(48),
                         Repeated({0xFF, 0x00}, 24)})}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// ---- Failure paths ------------------------------------------------------------------

struct FailureCase {
    const char* name;
    int32_t bitmapBits;
    int32_t requestBits;
    int32_t width;
    bool withFileName;
    int32_t format;
    int32_t beginAnswer;
    int32_t failRow;  // fetchRows answers 5 here
    int32_t expected;
    int begins;       // beginFetch and endFetch calls
};
// Printed by its name: the record's padding holds no value.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

constexpr int32_t OTHER_FORMAT = 113;

class SaveFailure : public testing::TestWithParam<FailureCase> {};

// Before beginFetch nothing is called and nothing created; once it has been
// called endFetch follows, the colour order is back and no file of the failed
// kind is left unless it was opened.
TEST_P(SaveFailure, AnswersItsCodeAndCleansUp) {
    const FailureCase& c = GetParam();
    test::TempDir dir;
    const std::string path = dir.File("page.iff");
    SaveHost host(c.width, 4, c.bitmapBits);
    host.bitmap.colorOrder = KERNEL_COLOR_ORDER_RGB;
    host.beginAnswer = c.beginAnswer;
    host.failRow = c.failRow;
    host.fetchAnswer = 5;
    SaveRequest request = host.Request(c.withFileName ? path.c_str() : nullptr, c.format);
    request.bitsPerPixel = c.requestBits;
    EXPECT_EQ(fltSave(&request), c.expected);
    EXPECT_EQ(host.calls.begin, c.begins);
    EXPECT_EQ(host.calls.end, c.begins);
    EXPECT_EQ(host.bitmap.colorOrder, KERNEL_COLOR_ORDER_RGB);
    if (c.begins > 0 && c.beginAnswer != 1) {
        EXPECT_TRUE(host.calls.endSawNone);
    }
    const bool opened = c.begins > 0 && c.beginAnswer == 1 && c.format != OTHER_FORMAT;
    EXPECT_EQ(test::FileExists(path), opened);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, SaveFailure,
    testing::Values(
        // Depths and sizes are refused before the file name is looked at.
        FailureCase{"Bitmap16Bits", 16, 16, 16, false, FORMAT_ILBM, 1, -1, -27, 0},
        FailureCase{"Bitmap32Bits", 32, 32, 16, false, FORMAT_ILBM, 1, -1, -27, 0},
        FailureCase{"Bitmap0Bits", 0, 8, 16, false, FORMAT_ILBM, 1, -1, -27, 0},
        FailureCase{"Request0Bits", 8, 0, 16, false, FORMAT_ILBM, 1, -1, -27, 0},
        FailureCase{"Request9Bits", 8, 9, 16, false, FORMAT_ILBM, 1, -1, -27, 0},
        FailureCase{"Request25Bits", 24, 25, 16, false, FORMAT_ILBM, 1, -1, -27, 0},
        FailureCase{"Request256Bits", 8, 256, 16, false, FORMAT_ILBM, 1, -1, -27, 0},
        FailureCase{"RequestNegativeBits", 8, -1, 16, false, FORMAT_ILBM, 1, -1, -27, 0},
        FailureCase{"Width65536", 1, 1, 65536, false, FORMAT_ILBM, 1, -1, -11, 0},
        FailureCase{"NegativeWidthIsHuge", 1, 1, -1, false, FORMAT_ILBM, 1, -1, -11, 0},
        FailureCase{"NoFileName", 24, 24, 16, false, FORMAT_ILBM, 1, -1, -8, 0},
        // From here on the fetch has begun.
        FailureCase{"OtherFormat", 24, 24, 16, true, OTHER_FORMAT, 1, -1, -16, 1},
        FailureCase{"BeginFetchAnswer", 24, 24, 16, true, FORMAT_ILBM, 7, -1, 7, 1},
        FailureCase{"BeginFetchAnswerMultiPage", 24, 24, 16, true, FORMAT_ILBM_CAT, 0, -1, 0, 1},
        FailureCase{"FetchRowsAnswerOnThirdStrip", 24, 24, 16, true, FORMAT_ILBM, 1, 2, 5, 1},
        FailureCase{"FetchRowsAnswerOnFirstStrip", 8, 8, 16, true, FORMAT_ILBM_CAT, 1, 0, 5, 1}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(SaveFailure, HeightAbove65535AnswersTooLarge) {
    SaveHost host(1, 0, 1);
    host.bitmap.height = 65536;
    SaveRequest request = host.Request(nullptr);
    EXPECT_EQ(fltSave(&request), -11);
    EXPECT_EQ(host.calls.begin, 0);
}

TEST(SaveFailure, FetchRowsAnswerStopsAtThatStrip) {
    test::TempDir dir;
    const std::string path = dir.File("page.iff");
    SaveHost host(16, 6, 4);
    host.failRow = 2;
    host.fetchAnswer = 5;
    SaveRequest request = host.Request(path.c_str());
    EXPECT_EQ(fltSave(&request), 5);
    EXPECT_EQ(host.calls.firstRows, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(host.calls.end, 1);
    EXPECT_TRUE(host.calls.endSawOwn);
}

// A file that takes no bytes: every write fails, and the save must say so.
TEST(SaveFailure, UnwritableFileAnswersPageNotWritten) {
    SaveHost host(16, 2, 24);
    host.bitmap.colorOrder = KERNEL_COLOR_ORDER_RGB;
    SaveRequest request = host.Request("/dev/full");
    EXPECT_EQ(fltSave(&request), -1);
    EXPECT_EQ(host.calls.end, 1);
    EXPECT_EQ(host.bitmap.colorOrder, KERNEL_COLOR_ORDER_RGB);
}

TEST(SaveFailure, FileThatCannotBeCreatedAnswersCannotCreate) {
    test::TempDir dir;
    const std::string path = dir.File("missing-folder/page.iff");
    for (int32_t format : {FORMAT_ILBM, FORMAT_ILBM_CAT}) {
        SaveHost host(16, 2, 1);
        SaveRequest request = host.Request(path.c_str(), format);
        EXPECT_EQ(fltSave(&request), -14);
        EXPECT_EQ(host.calls.end, 1);
    }
}

// The nothrow allocations of a save of two rows, in order: the handler state and
// the encoded row (-1), then each row's plane table and compressed output (-3).
// A failed row leaves an existing multi-page file as it was.
TEST(SaveFailure, EachBufferThatCannotBeHadAnswersItsCode) {
    const int32_t expected[] = {-1, -1, -3, -3, -3, -3};
    const Bytes old = CatOf2Pages();
    for (int nth = 1; nth <= int(std::size(expected)) + 1; ++nth) {
        test::TempDir dir;
        const std::string path = dir.Write("pages.iff", old);
        SaveHost host(16, 2, 1);
        SaveRequest request = host.Request(path.c_str(), FORMAT_ILBM_CAT);
        int32_t answer = 0;
        {
            test::NothrowAllocationFailure failure(nth);
            answer = fltSave(&request);
        }
        if (nth > int(std::size(expected))) {
            EXPECT_EQ(answer, 1);
            continue;
        }
        EXPECT_EQ(answer, expected[nth - 1]) << "allocation " << nth;
        EXPECT_EQ(host.calls.end, host.calls.begin) << "allocation " << nth;
        EXPECT_EQ(test::ReadWholeFile(path), old) << "allocation " << nth;
    }
}

// ---- What the host is given ---------------------------------------------------------

TEST(SaveCallbacks, GetTheDepthTheFlagsAndTheirParameters) {
    struct Case {
        int32_t bits;
        uint32_t hostFlags;
        uint32_t flagsAtBegin;
    };
    for (const Case& c : {Case{24, 0x20, 0x1020}, Case{8, 0x20, 0x20}, Case{1, 0, 0}}) {
        test::TempDir dir;
        const std::string path = dir.File("page.iff");
        SaveHost host(17, 3, c.bits);
        SaveRequest request = host.Request(path.c_str());
        request.flags = c.hostFlags;
        ASSERT_EQ(fltSave(&request), 1);
        EXPECT_EQ(host.calls.flagsAtBegin, c.flagsAtBegin) << c.bits;
        EXPECT_EQ(request.flags, c.flagsAtBegin) << c.bits;
        EXPECT_EQ(host.calls.bitsPerPixel, c.bits);
        EXPECT_EQ(host.calls.rowsPerStrip, 1);
        EXPECT_EQ(host.calls.firstRows, (std::vector<int32_t>{0, 1, 2}));
        EXPECT_TRUE(host.calls.paramsPassed);
        EXPECT_TRUE(host.calls.endSawOwn);
    }
}

// Rows are fetched in colour order 0 (blue, green, red); the bitmap is put back.
TEST(SaveCallbacks, ColourOrderIsChangedForTheFetchAndRestored) {
    test::TempDir dir;
    const std::string path = dir.File("page.iff");
    SaveHost host(3, 2, 24);
    const uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
    for (int32_t y = 0; y < 2; ++y) {
        host.SetPixel(0, y, red);  // as red, green, blue bytes
        host.SetPixel(1, y, green);
        host.SetPixel(2, y, blue);
    }
    host.bitmap.colorOrder = KERNEL_COLOR_ORDER_RGB;
    const Bytes before = host.pixels;
    SaveRequest request = host.Request(path.c_str());
    ASSERT_EQ(fltSave(&request), 1);
    EXPECT_EQ(host.calls.colorOrders, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(host.bitmap.colorOrder, KERNEL_COLOR_ORDER_RGB);
    EXPECT_EQ(host.pixels, before);
    const LoadedPage page = Load(path, host);
    ASSERT_EQ(page.answer, 1);
    // Loaded rows are blue, green, red again.
    EXPECT_EQ(page.Pixel(0, 0), 0x0000FFu);
    EXPECT_EQ(page.Pixel(1, 0), 0x00FF00u);
    EXPECT_EQ(page.Pixel(2, 0), 0xFF0000u);
}

// ---- Multi-page targets ------------------------------------------------------------

struct MultiPageFile {
    test::TempDir dir;
    std::string path = dir.File("pages.iff");

    int32_t Save(SaveHost& host, uint32_t pageFlags = 0, int32_t pageNumber = 0,
                 uint32_t flags = 0) {
        SaveRequest request = host.Request(path.c_str(), FORMAT_ILBM_CAT);
        request.pageFlags = pageFlags;
        request.pageNumber = pageNumber;
        request.flags = flags;
        return fltSave(&request);
    }
    Bytes Content() const { return test::ReadWholeFile(path); }
};

Bytes CatOf(const Bytes& members) {
    return Concat({Text("CAT "), Be32(uint32_t(members.size() + 4)), Text("ILBM"), members});
}

TEST(SaveMultiPage, NewFileHoldsOnePageAndASecondSaveAppends) {
    MultiPageFile file;
    SaveHost host(16, 2, 1);
    FillTwoRowPage(host);
    ASSERT_EQ(file.Save(host), 1);
    EXPECT_EQ(file.Content(), CatOf(TWO_ROW_PAGE));
    EXPECT_EQ(file.Content().size(), 78u);
    ASSERT_EQ(file.Save(host), 1);
    EXPECT_EQ(file.Content(), CatOf(Concat({TWO_ROW_PAGE, TWO_ROW_PAGE})));
    EXPECT_EQ(test::InfoPageCount(file.path), 2);
}

// Targets that are not multi-page files, down to an empty file, are refused untouched.
TEST(SaveMultiPage, ExistingFileThatIsNoContainerIsLeftUntouched) {
    const Bytes cat = CatOf(TWO_ROW_PAGE);
    for (const Bytes& content :
         {TWO_ROW_PAGE, Bytes(cat.begin(), cat.begin() + 11), Text("CAT "), Bytes{}}) {
        MultiPageFile file;
        test::WriteWholeFile(file.path, content);
        SaveHost host(16, 2, 1);
        EXPECT_EQ(file.Save(host), -9) << content.size();
        EXPECT_EQ(host.calls.end, 1);
        EXPECT_EQ(file.Content(), content);
    }
}

// A container of odd length: the new page starts after one pad byte.
TEST(SaveMultiPage, OddLengthFileGetsAPadByteBeforeThePage) {
    MultiPageFile file;
    const Bytes members = Concat({TWO_ROW_PAGE, Text("XTRA"), Be32(1), {0x77}});
    const Bytes old = CatOf(members);
    ASSERT_EQ(old.size() % 2, 1u);
    test::WriteWholeFile(file.path, old);
    SaveHost host(16, 2, 1);
    FillTwoRowPage(host);
    ASSERT_EQ(file.Save(host), 1);
    const Bytes expected = CatOf(Concat({members, {0x00}, TWO_ROW_PAGE}));
    EXPECT_EQ(file.Content(), expected);
    EXPECT_EQ(test::InfoPageCount(file.path), 2);
}

// Whatever fails after the file was opened, the old file is there byte for byte.
TEST(SaveMultiPage, FailedSaveLeavesTheOldFileByteForByte) {
    const Bytes evenFile = CatOf(Concat({TWO_ROW_PAGE, TWO_ROW_PAGE}));
    const Bytes oddFile = CatOf(Concat({TWO_ROW_PAGE, Text("XTRA"), Be32(1), {0x77}}));
    for (const Bytes& old : {evenFile, oddFile}) {
        for (int32_t failRow : {0, 1, 2}) {
            MultiPageFile file;
            test::WriteWholeFile(file.path, old);
            SaveHost host(40, 3, 8);
            host.failRow = failRow;
            host.fetchAnswer = -77;
            EXPECT_EQ(file.Save(host, SAVE_PAGE_INSERT, 1), -77);
            EXPECT_EQ(file.Content(), old) << "row " << failRow << ", length " << old.size();
        }
    }
}

// The driver hands placement the page number and flags; flag 0x4 and the
// single-image format leave the page where it was written.
TEST(SaveMultiPage, PlacementFollowsThePageFlags) {
    SaveHost first(16, 2, 1);
    SaveHost second(16, 2, 1);
    FillTwoRowPage(second);
    struct Case {
        uint32_t pageFlags;
        int32_t pageNumber;
        uint32_t flags;
        std::vector<int> order;  // 0 for the first page, 1 for the new one
    };
    for (const Case& c : {Case{SAVE_PAGE_INSERT, 1, 0, {1, 0}},
                          Case{SAVE_PAGE_REPLACE, 1, 0, {1}},
                          Case{SAVE_PAGE_INSERT, 1, SAVE_FLAG_NO_PLACEMENT, {0, 1}},
                          Case{0, 1, 0, {0, 1}}}) {
        MultiPageFile file;
        ASSERT_EQ(file.Save(first), 1);
        const Bytes alone = file.Content();
        const Bytes firstPage(alone.begin() + 12, alone.end());
        ASSERT_EQ(file.Save(second, c.pageFlags, c.pageNumber, c.flags), 1);
        Bytes members;
        for (int page : c.order) {
            const Bytes& bytes = page == 0 ? firstPage : TWO_ROW_PAGE;
            members.insert(members.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(file.Content(), CatOf(members)) << c.pageFlags << " " << c.flags;
    }
}

TEST(SaveSingleImage, PageFlagsAreIgnored) {
    test::TempDir dir;
    const std::string path = dir.File("page.iff");
    SaveHost host(16, 2, 1);
    FillTwoRowPage(host);
    SaveRequest request = host.Request(path.c_str());
    request.pageFlags = SAVE_PAGE_REPLACE | SAVE_PAGE_INSERT;
    request.pageNumber = 3;
    ASSERT_EQ(fltSave(&request), 1);
    EXPECT_EQ(test::ReadWholeFile(path), TWO_ROW_PAGE);
}

// ---- Round trips ----------------------------------------------------------------------

constexpr int32_t DEPTHS[] = {1, 2, 3, 4, 5, 6, 7, 8, 24};
constexpr int32_t WIDTHS[] = {1, 15, 16, 17, 31, 33, 100};

TEST(SaveRoundTrip, EveryDepthAndWidthLoadsBackTheSamePixels) {
    std::mt19937 rng(41);
    test::TempDir dir;
    for (int32_t format : {FORMAT_ILBM, FORMAT_ILBM_CAT}) {
        for (int32_t bits : DEPTHS) {
            for (int32_t width : WIDTHS) {
                const std::string path =
                    dir.File("page-" + std::to_string(format) + "-" + std::to_string(bits) +
                             "-" + std::to_string(width) + ".iff");
                SaveHost host(width, 5, bits);
                FillRandom(host, rng);
                SaveRequest request = host.Request(path.c_str(), format);
                ASSERT_EQ(fltSave(&request), 1) << bits << " bits, width " << width;
                const LoadedPage page = Load(path, host);
                ASSERT_EQ(page.answer, 1) << bits << " bits, width " << width;
                for (int32_t y = 0; y < 5; ++y) {
                    for (int32_t x = 0; x < width; ++x) {
                        ASSERT_EQ(page.Pixel(x, y), host.Pixel(x, y))
                            << bits << " bits, width " << width << " at " << x << "," << y;
                    }
                }
                if (bits <= 8) {
                    ASSERT_EQ(page.palette.size(), size_t(1) << bits);
                    for (uint32_t i = 0; i < page.palette.size(); ++i) {
                        ASSERT_EQ(page.palette[i], host.Color(i)) << bits << " bits, entry " << i;
                    }
                }
            }
        }
    }
}

// ---- An independent reader ---------------------------------------------------------------

// netpbm's ilbmtoppm, when installed, reads every depth with the saved colours.

// A binary PPM as produced by ilbmtoppm: width, height and RGB triples.
bool ReadPpm(const Bytes& file, int32_t& width, int32_t& height, Bytes& rgb) {
    size_t position = 0;
    int fields = 0;
    long values[3] = {};
    if (file.size() < 2 || file[0] != 'P' || file[1] != '6') return false;
    position = 2;
    while (fields < 3 && position < file.size()) {
        while (position < file.size() && std::isspace(file[position])) ++position;
        if (position < file.size() && file[position] == '#') {
            while (position < file.size() && file[position] != '\n') ++position;
            continue;
        }
        long value = 0;
        while (position < file.size() && std::isdigit(file[position])) {
            value = value * 10 + (file[position++] - '0');
        }
        values[fields++] = value;
    }
    ++position;  // the single white-space byte after the maximum value
    width = int32_t(values[0]);
    height = int32_t(values[1]);
    if (values[2] != 255) return false;
    rgb.assign(file.begin() + long(position), file.end());
    return rgb.size() == size_t(width) * size_t(height) * 3;
}

uint32_t SavedColour(const SaveHost& host, int32_t x, int32_t y) {
    const uint32_t value = host.Pixel(x, y);
    if (host.bitmap.bitsPerPixel <= 8) return host.Color(value);
    // blue, green, red bytes to 0xRRGGBB
    return ((value & 0xFF) << 16) | (value & 0xFF00) | (value >> 16);
}

TEST(SaveInterop, IlbmToPpmReadsEveryDepthWithTheSavedColours) {
    if (!test::HavePeerProgram("ilbmtoppm")) GTEST_SKIP() << "ilbmtoppm is not installed";
    std::mt19937 rng(43);
    test::TempDir dir;
    for (int32_t bits : DEPTHS) {
        for (int32_t width : {17, 100}) {
            const std::string path = dir.File("page.iff");
            SaveHost host(width, 4, bits);
            FillRandom(host, rng);
            SaveRequest request = host.Request(path.c_str());
            ASSERT_EQ(fltSave(&request), 1);
            const std::optional<Bytes> ppm =
                test::CommandOutput("ilbmtoppm " + test::ShellArgument(path));
            ASSERT_TRUE(ppm.has_value()) << bits << " bits, width " << width;
            int32_t ppmWidth = 0, ppmHeight = 0;
            Bytes rgb;
            ASSERT_TRUE(ReadPpm(*ppm, ppmWidth, ppmHeight, rgb));
            ASSERT_EQ(ppmWidth, width);
            ASSERT_EQ(ppmHeight, 4);
            for (int32_t y = 0; y < 4; ++y) {
                for (int32_t x = 0; x < width; ++x) {
                    const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
                    const uint32_t seen = (uint32_t(rgb[at]) << 16) |
                                          (uint32_t(rgb[at + 1]) << 8) | rgb[at + 2];
                    ASSERT_EQ(seen, SavedColour(host, x, y))
                        << bits << " bits, width " << width << " at " << x << "," << y;
                }
            }
        }
    }
}

}  // namespace
