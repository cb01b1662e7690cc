// The page level of the header reading: what a page's chunks make of
// FormatInfo and the read state, what refuses a page, and chunks of unusual sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/protocol/result_codes.h"
#include "tests/read/header_probe.h"

namespace {

using test::Shape;

using test::Be32;
using test::Bmhd;
using test::Bytes;
using test::Chunk;
using test::Concat;
using test::Text;

// Sixteen colours of 3 bytes each make 48 bytes of CMAP data, the size that the offset checks
// below count on. CMAP is built from this vector during static initialisation, so this definition
// has to stay above it.
const std::vector<uint32_t> CMAP16(16, 0x123456);

// A page of the given shape; no body bytes are needed to read its header.
Bytes Page(const Bmhd& bmhd, bool withColorMap, uint32_t camg = 0, bool withCamg = false) {
    // A null pointer stands for an absent chunk, so camg has no effect unless withCamg is set.
    // That keeps a page without a CAMG apart from one whose CAMG word is 0.
    return test::SimplePage(bmhd, {}, withColorMap ? &CMAP16 : nullptr, withCamg ? &camg : nullptr);
}
Bytes HamPage(const Bmhd& bmhd, bool withColorMap) {
    return Page(bmhd, withColorMap, test::CAMG_HAM, true);
}

struct PageCase {
    std::string name;
    Bytes file;
    // The cases expect 0 with a CMAP and 1 for 24 planes without one. Without a CMAP, six planes
    // or fewer give 2, while 12 and 255 planes give 0.
    int32_t colorKind;
    // The plane count, except on HAM pages, which are expected at 24 bits whether they store 5, 6
    // or 8 planes.
    int32_t bitsPerPixel;
    // One plane's row takes whole 16-bit words: widths 1 and 16 need 2 bytes, width 17 needs 4.
    int32_t planeRowBytes;
    // The plane row times the stored planes. Masking 1 stores a mask as one more plane, so five
    // planes of 40 bytes take 240; masking 2 and 3 store none and stay at 200.
    int32_t encodedRowBytes;
    // Counts decoded rows, each padded to a multiple of 4 bytes, times the height. For 17x10 at
    // one bit, 17 bits take 4 bytes and ten rows take 40; for 16 pixels at 255 bits, 510 bytes are
    // padded to 512.
    uint32_t imageSize;
    // The HAM names end in a space, which belongs to the expected text. They appear for six and
    // eight planes only; a five-plane HAM page keeps the plain compression name although it is
    // expanded to 24 bits.
    std::string compressionName;
};

std::ostream& operator<<(std::ostream& out, const PageCase& c) { return out << c.name; }

class PageFields : public testing::TestWithParam<PageCase> {};

TEST_P(PageFields, FollowTheBmhdCmapAndCamg) {
    const PageCase& c = GetParam();
    const test::HeaderReading reading = test::ReadHeaderOf(c.file);
    // A refused page need not have its fields filled in, so the test stops here instead of
    // comparing leftovers of the 0xA5 fill.
    ASSERT_EQ(reading.answer, RESULT_OK);
    const FormatInfo& info = reading.info;
    EXPECT_EQ(info.colorKind, c.colorKind);
    EXPECT_EQ(info.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(info.planeRowBytes, c.planeRowBytes);
    EXPECT_EQ(info.encodedRowBytes, c.encodedRowBytes);
    EXPECT_EQ(info.imageSize, c.imageSize);
    EXPECT_EQ(std::string(info.compressionName), c.compressionName);
    EXPECT_EQ(info.width, reading.state.bmhd.w);
    EXPECT_EQ(info.height, reading.state.bmhd.h);
    // The same values are expected of every page, whatever its chunks. As ReadHeaderOf fills
    // FormatInfo with stale bytes first, these two checks also prove that the reading sets the
    // fields.
    EXPECT_EQ(info.colorOrder, 0);
    EXPECT_EQ(info.rowsPerStrip, 1);
    EXPECT_EQ(info.bodyOffset, reading.state.bodyOffset);
}

// Sizes at the edges are accepted here: 64000 is the largest width and height, as 64001 is refused
// below. The largest true colour page needs 192000 * 64000 = 12288000000 bytes, which wraps to
// 3698065408 in 32 bits, so imageSize is not the real size for such a page. Compression 2 is
// accepted too and named like compression 1.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageFields,
    testing::Values(
        PageCase{"one_plane_17x10", Page(Shape(17, 10, 1), false), 2, 1, 4, 4, 40,
                 "No Compression"},
        PageCase{"width_1", Page(Shape(1, 1, 1), true), 0, 1, 2, 2, 4, "No Compression"},
        PageCase{"width_16", Page(Shape(16, 1, 1), true), 0, 1, 2, 2, 4, "No Compression"},
        PageCase{"four_planes_no_cmap", Page(Shape(320, 200, 4, 1), false), 2, 4, 40, 160, 32000,
                 "Run Length"},
        PageCase{"five_planes_mask", Page(Shape(320, 2, 5, 1, 1), true), 0, 5, 40, 240, 400,
                 "Run Length"},
        PageCase{"five_planes_masking_2", Page(Shape(320, 2, 5, 1, 2), true), 0, 5, 40, 200, 400,
                 "Run Length"},
        PageCase{"five_planes_masking_3", Page(Shape(320, 2, 5, 1, 3), true), 0, 5, 40, 200, 400,
                 "Run Length"},
        PageCase{"compression_2", Page(Shape(16, 1, 4, 2), true), 0, 4, 2, 8, 8, "Run Length"},
        PageCase{"ham6_compressed", HamPage(Shape(320, 200, 6, 1), true), 0, 24, 40, 240, 192000,
                 "Run Length + HAM6 "},
        PageCase{"ham6_stored", HamPage(Shape(320, 200, 6), true), 0, 24, 40, 240, 192000, "HAM6 "},
        PageCase{"ham6_no_cmap", HamPage(Shape(16, 1, 6), false), 2, 24, 2, 12, 48, "HAM6 "},
        PageCase{"ham8_compressed", HamPage(Shape(16, 1, 8, 1), true), 0, 24, 2, 16, 48,
                 "Run Length + HAM8 "},
        PageCase{"ham8_stored", HamPage(Shape(16, 1, 8), true), 0, 24, 2, 16, 48, "HAM8 "},
        PageCase{"ham5_compressed", HamPage(Shape(16, 1, 5, 1), true), 0, 24, 2, 10, 48,
                 "Run Length"},
        PageCase{"ham5_stored", HamPage(Shape(16, 1, 5), true), 0, 24, 2, 10, 48, "No Compression"},
        PageCase{"true_color_24", Page(Shape(16, 2, 24), false), 1, 24, 2, 48, 96,
                 "No Compression"},
        PageCase{"twelve_planes", Page(Shape(16, 1, 12), false), 0, 12, 2, 24, 24,
                 "No Compression"},
        PageCase{"planes_255", Page(Shape(16, 1, 255), false), 0, 255, 2, 510, 512,
                 "No Compression"},
        PageCase{"zero_planes_0x0", Page(Shape(0, 0, 0), false), 2, 0, 0, 0, 0, "No Compression"},
        PageCase{"width_64000", Page(Shape(64000, 1, 1), false), 2, 1, 8000, 8000, 8000,
                 "No Compression"},
        PageCase{"height_64000", Page(Shape(1, 64000, 1), false), 2, 1, 2, 2, 256000,
                 "No Compression"},
        // An unsigned 32-bit product, as the header reading leaves it.
        PageCase{"true_color_64000x64000", Page(Shape(64000, 64000, 24), false), 1, 24, 8000,
                 192000, uint32_t(192000ull * 64000ull), "No Compression"}),
    [](const auto& info) { return info.param.name; });

struct RefusalCase {
    std::string name;
    Bytes file;
    int32_t answer;
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) { return out << c.name; }

class PageRefusals : public testing::TestWithParam<RefusalCase> {};

// Only the answer is compared; what a refused page leaves in FormatInfo and the read state is not
// part of this test.
TEST_P(PageRefusals, GiveTheirCode) {
    EXPECT_EQ(test::ReadHeaderOf(GetParam().file).answer, GetParam().answer);
}

// The whole chunk is 28 bytes: 8 of id and size, then 20 of fields. The sums in the refusal cases
// and the offsets expected further down use that figure.
const Bytes BMHD = test::BmhdChunk(Shape(16, 1, 1));
const Bytes BODY = Chunk("BODY", Bytes(2));

Bytes BmhdWithData(uint32_t sizeField, size_t bytesPresent) {
    const Bytes data = test::BmhdChunk(Shape(16, 1, 1));
    // Adding 8 skips the id and size of the ready-made chunk, so that its fields can follow a size
    // field of the caller's choice. bytesPresent may be at most 20, or the range would run past
    // the chunk's end.
    return Concat({Text("BMHD"), Be32(sizeField),
                   Bytes(data.begin() + 8, data.begin() + 8 + long(bytesPresent))});
}

// A missing or cut BMHD is a read failure, while a missing BODY means another format. The size
// limit comes before the search for a BODY, as width_65535_without_body shows. Nine HAM planes are
// an unsupported variant with a CMAP but another format without one. In the RawForm sizes, 4 is
// the form type, 28 the BMHD and 8 a chunk header. A chunk of 0x7FFFFF00 bytes starting at offset
// 48 ends at 0x7FFFFF30, still within a signed 32-bit seek; 0x80000000 already lies beyond it.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageRefusals,
    testing::Values(
        RefusalCase{"no_bmhd", test::Form({test::CmapChunk(CMAP16), BODY}), RESULT_READ_FAILED},
        RefusalCase{"lower_case_bmhd",
                    test::Form({Concat({Text("bmhd"), Bytes(BMHD.begin() + 4, BMHD.end())}), BODY}),
                    RESULT_READ_FAILED},
        RefusalCase{"truncated_bmhd_data", test::RawForm(4 + 8 + 10, BmhdWithData(20, 10)),
                    RESULT_READ_FAILED},
        RefusalCase{"no_body", test::Form({BMHD, test::CmapChunk(CMAP16)}), RESULT_NOT_THIS_FORMAT},
        RefusalCase{"body_header_cut", test::RawForm(4 + 20 + 8 + 4, Concat({BMHD, Text("BODY")})),
                    RESULT_NOT_THIS_FORMAT},
        RefusalCase{"width_64001", Page(Shape(64001, 1, 1), false), RESULT_TOO_LARGE},
        RefusalCase{"height_64001", Page(Shape(1, 64001, 1), false), RESULT_TOO_LARGE},
        RefusalCase{"width_65535_without_body", test::Form({test::BmhdChunk(Shape(65535, 1, 1))}),
                    RESULT_TOO_LARGE},
        RefusalCase{"sixteen_planes", Page(Shape(16, 1, 16), false), RESULT_UNSUPPORTED_VARIANT},
        RefusalCase{"sixteen_planes_ham", HamPage(Shape(16, 1, 16), false),
                    RESULT_UNSUPPORTED_VARIANT},
        RefusalCase{"nine_planes_with_cmap", Page(Shape(16, 1, 9), true),
                    RESULT_UNSUPPORTED_VARIANT},
        RefusalCase{"true_color_with_cmap", Page(Shape(16, 1, 24), true),
                    RESULT_UNSUPPORTED_VARIANT},
        RefusalCase{"ham_nine_planes_with_cmap", HamPage(Shape(16, 1, 9), true),
                    RESULT_UNSUPPORTED_VARIANT},
        RefusalCase{"ham_nine_planes", HamPage(Shape(16, 1, 9), false), RESULT_NOT_THIS_FORMAT},
        RefusalCase{"ham_24_planes", HamPage(Shape(16, 1, 24), false), RESULT_NOT_THIS_FORMAT},
        // The CAMG word's missing bytes count as 0; the scan then ends without a BODY.
        RefusalCase{"camg_cut_at_end_of_file",
                    test::RawForm(4 + 28 + 8 + 2, Concat({BMHD, Text("CAMG"), Be32(4), {0, 0}})),
                    RESULT_NOT_THIS_FORMAT},
        // Chunks whose end no 32-bit seek reaches refuse the file, wherever they are.
        RefusalCase{"huge_chunk_before_bmhd",
                    test::RawForm(4 + 8, test::ChunkHeaderOnly("ANNO", 0xFFFFFFFF)),
                    RESULT_NOT_THIS_FORMAT},
        RefusalCase{"huge_bmhd", test::RawForm(4 + 28, BmhdWithData(0xFFFFFFFF, 20)),
                    RESULT_NOT_THIS_FORMAT},
        RefusalCase{
            "huge_chunk_after_bmhd",
            test::RawForm(4 + 28 + 8, Concat({BMHD, test::ChunkHeaderOnly("ANNO", 0xFFFFFFF8)})),
            RESULT_NOT_THIS_FORMAT},
        RefusalCase{
            "huge_cmap",
            test::RawForm(4 + 28 + 8, Concat({BMHD, test::ChunkHeaderOnly("CMAP", 0x80000000)})),
            RESULT_NOT_THIS_FORMAT},
        RefusalCase{
            "huge_body",
            test::RawForm(4 + 28 + 8, Concat({BMHD, test::ChunkHeaderOnly("BODY", 0xFFFFFFFF)})),
            RESULT_NOT_THIS_FORMAT},
        // Sizes that merely run past the end of the file end the scans as short reads.
        RefusalCase{"long_chunk_before_bmhd",
                    test::RawForm(4 + 8, test::ChunkHeaderOnly("ANNO", 0x7FFFFF00)),
                    RESULT_READ_FAILED},
        RefusalCase{
            "long_chunk_after_bmhd",
            test::RawForm(4 + 28 + 8, Concat({BMHD, test::ChunkHeaderOnly("ANNO", 0x7FFFFF00)})),
            RESULT_NOT_THIS_FORMAT}),
    [](const auto& info) { return info.param.name; });

TEST(PageState, OffsetsAndFlagsOfAPageWithCmapAndCamg) {
    const uint32_t camg = test::CAMG_HAM;
    const Bytes file = test::SimplePage(Shape(16, 1, 6, 1), Bytes(12), &CMAP16, &camg);
    const test::HeaderReading reading = test::ReadHeaderOf(file);
    ASSERT_EQ(reading.answer, RESULT_OK);
    // FORM header 12, BMHD 8 + 20, CMAP 8 + 48, CAMG 8 + 4, BODY header 8.
    EXPECT_EQ(reading.state.cmapOffset, 12 + 28 + 8);
    // Counted in bytes, not colours: 16 entries of 3 bytes.
    EXPECT_EQ(reading.state.cmapSize, 48u);
    // Both offsets point at a chunk's data, past its 8-byte header, so the body starts at 116
    // here.
    EXPECT_EQ(reading.state.bodyOffset, 12 + 28 + 56 + 12 + 8);
    EXPECT_EQ(reading.info.bodyOffset, reading.state.bodyOffset);
    EXPECT_EQ(reading.state.ham, 1);
    EXPECT_EQ(reading.state.halfbrite, 0);
    // The 12 body bytes, six planes of 2 bytes, end the file at 116 + 12 = 128, and the reading
    // moves past them.
    EXPECT_EQ(reading.position, int32_t(file.size()));
}

// With neither a CMAP nor a CAMG on the page, no chunk supplies these values. The zeros and null
// pointers must therefore come from the reading itself, replacing the 0xA5 bytes that ReadHeaderOf
// put there; a pointer left stale would look like an existing table.
TEST(PageState, StaleTablesAreEmptied) {
    const test::HeaderReading reading = test::ReadHeaderOf(Page(Shape(16, 1, 4), false));
    ASSERT_EQ(reading.answer, RESULT_OK);
    EXPECT_EQ(reading.state.cmapOffset, 0);
    EXPECT_EQ(reading.state.ham, 0);
    EXPECT_EQ(reading.state.halfbrite, 0);
    EXPECT_EQ(reading.state.planeRows, nullptr);
    EXPECT_EQ(reading.state.hamPixels, nullptr);
    EXPECT_EQ(reading.state.hamIndexRow, nullptr);
    EXPECT_EQ(reading.state.hamPalette, nullptr);
    EXPECT_EQ(reading.state.hamPaletteEntries, 0u);
}

TEST(PageState, BmhdIsKeptAsStored) {
    // Width and height are each made of two different bytes, so a byte order mixed up on one side
    // only, in decoding or in encoding, would show in the comparison.
    const Bytes bmhd = test::BmhdChunk(Shape(0x1234, 0x0567, 3, 1, 2));
    const test::HeaderReading reading = test::ReadHeaderOf(test::Form({bmhd, BODY}));
    ASSERT_EQ(reading.answer, RESULT_OK);
    uint8_t stored[BMHD_BYTES];
    // Encoding the fields again allows all 20 bytes to be compared at once, including those that
    // no other test here looks at. The expected side skips the chunk's 8-byte header.
    EncodeBitmapHeader(reading.state.bmhd, stored);
    EXPECT_EQ(Bytes(stored, stored + BMHD_BYTES), Bytes(bmhd.begin() + 8, bmhd.end()));
}

// The 3 body bytes are followed by a pad byte, hence the 4, and the position is 52. It follows the
// chunk's size and not the 2 bytes that the image needs, and the ANNO chunk behind it stays
// unread.
TEST(PageState, PositionIsJustPastTheBody) {
    const Bytes file = test::Form({BMHD, Chunk("BODY", Bytes(3)), Chunk("ANNO", Text("after"))});
    const test::HeaderReading reading = test::ReadHeaderOf(file);
    ASSERT_EQ(reading.answer, RESULT_OK);
    EXPECT_EQ(reading.position, 12 + 28 + 8 + 4);
}

struct ChunkCase {
    std::string name;
    Bytes file;
    bool hasColorMap;
    int32_t ham;
    int32_t halfbrite;
};

std::ostream& operator<<(std::ostream& out, const ChunkCase& c) { return out << c.name; }

class PageChunks : public testing::TestWithParam<ChunkCase> {};

TEST_P(PageChunks, AreRecognisedWhereTheyCount) {
    const test::HeaderReading reading = test::ReadHeaderOf(GetParam().file);
    ASSERT_EQ(reading.answer, RESULT_OK);
    // A nonzero offset is the sign that a CMAP was found. In the cases without one this also
    // proves the field was reset, since the stale fill is nonzero.
    EXPECT_EQ(reading.state.cmapOffset != 0, GetParam().hasColorMap);
    EXPECT_EQ(reading.info.colorKind, GetParam().hasColorMap ? 0 : 2);
    EXPECT_EQ(reading.state.ham, GetParam().ham);
    // Each case is built on BMHD6, so the depth is 6 unless HAM raises it to 24. A case with
    // another plane count would need its own expected depth.
    EXPECT_EQ(reading.info.bitsPerPixel, GetParam().ham ? 24 : 6);
    EXPECT_EQ(reading.state.halfbrite, GetParam().halfbrite);
    EXPECT_NE(reading.state.bodyOffset, 0);
}

const Bytes BMHD6 = test::BmhdChunk(Shape(16, 1, 6));
const Bytes CMAP = test::CmapChunk(CMAP16);
const Bytes BODY6 = Chunk("BODY", Bytes(12));

// The chunk is taken by value, so the shared constants keep their ids. Only the first 4 bytes
// change; the chunk and the id must both have at least that many.
Bytes Renamed(Bytes chunk, const char* id) {
    std::copy(id, id + 4, chunk.begin());
    return chunk;
}

// The scan for the other chunks starts after the BMHD and ends at the BODY, so a CMAP or CAMG
// outside that stretch has no effect. Ids within it match in either case, unlike the BMHD's own,
// which lower_case_bmhd shows being refused. The last CAMG counts, even when its word is 0, and
// HAM takes precedence over halfbrite when both bits are set. Only the first 4 bytes of a longer
// CAMG are used: camg_of_8_bytes stays HAM despite the zero word behind it.
INSTANTIATE_TEST_SUITE_P(
    Chunks, PageChunks,
    testing::Values(
        ChunkCase{"cmap_before_bmhd_is_unseen", test::Form({CMAP, BMHD6, BODY6}), false, 0, 0},
        ChunkCase{"camg_before_bmhd_is_unseen",
                  test::Form({test::CamgChunk(test::CAMG_HAM), BMHD6, BODY6}), false, 0, 0},
        ChunkCase{
            "lower_case_ids",
            test::Form({BMHD6, Renamed(CMAP, "cmap"),
                        Renamed(test::CamgChunk(test::CAMG_HAM), "camg"), Renamed(BODY6, "body")}),
            true, 1, 0},
        ChunkCase{"chunks_after_body_are_not_read",
                  test::Form({BMHD6, BODY6, CMAP, test::CamgChunk(test::CAMG_HAM)}), false, 0, 0},
        ChunkCase{"later_camg_replaces_earlier",
                  test::Form({BMHD6, test::CamgChunk(test::CAMG_HAM), test::CamgChunk(0), BODY6}),
                  false, 0, 0},
        ChunkCase{"extra_halfbrite",
                  test::Form({BMHD6, CMAP, test::CamgChunk(test::CAMG_EHB), BODY6}), true, 0, 1},
        ChunkCase{"halfbrite_bit_on_ham_page",
                  test::Form({BMHD6, test::CamgChunk(test::CAMG_HAM | test::CAMG_EHB), BODY6}),
                  false, 1, 0},
        // A CAMG longer than its word or odd-sized: the scan resumes after the whole chunk.
        ChunkCase{"camg_of_8_bytes",
                  test::Form({BMHD6, Chunk("CAMG", Concat({Be32(test::CAMG_HAM), Be32(0)})), CMAP,
                              BODY6}),
                  true, 1, 0},
        ChunkCase{
            "camg_of_5_bytes",
            test::Form({BMHD6, Chunk("CAMG", Concat({Be32(test::CAMG_EHB), {7}})), CMAP, BODY6}),
            true, 0, 1}),
    [](const auto& info) { return info.param.name; });

// The parameterised tests run under the name Chunks/PageChunks, so plain tests can use the suite
// name PageChunks beside them.
TEST(PageChunks, HalfbriteNeedsSixPlanes) {
    const uint32_t camg = test::CAMG_EHB;
    for (uint8_t planes : {5, 7, 8}) {
        const test::HeaderReading reading =
            test::ReadHeaderOf(test::SimplePage(Shape(16, 1, planes), {}, &CMAP16, &camg));
        ASSERT_EQ(reading.answer, RESULT_OK);
        // Without the conversion to int, a uint8_t would be printed as a character rather than a
        // number.
        EXPECT_EQ(reading.state.halfbrite, 0) << int(planes);
    }
}

TEST(PageChunks, LaterCmapReplacesEarlier) {
    const Bytes second = test::CmapChunk({1, 2});
    const test::HeaderReading reading =
        test::ReadHeaderOf(test::Form({BMHD6, CMAP, second, BODY6}));
    ASSERT_EQ(reading.answer, RESULT_OK);
    // The first CMAP takes 8 + 48 = 56 bytes, so the second one's data starts at 12 + 28 + 56 + 8
    // = 104. Offset and size must both come from the same chunk: a size of 48 left from the first
    // would reach beyond these two colours.
    EXPECT_EQ(reading.state.cmapOffset, 12 + 28 + int32_t(CMAP.size()) + 8);
    EXPECT_EQ(reading.state.cmapSize, 6u);
}

// The pad byte after an odd CMAP holds no colour.
TEST(PageChunks, OddCmapKeepsItsSizeField) {
    const test::HeaderReading reading =
        test::ReadHeaderOf(test::Form({BMHD6, test::CmapChunk({1, 2, 3, 4, 5}), BODY6}));
    ASSERT_EQ(reading.answer, RESULT_OK);
    // Five colours of 3 bytes. The rounding to 16 serves only to step over the pad byte to the
    // BODY and must not reach the stored size.
    EXPECT_EQ(reading.state.cmapSize, 15u);
}

// A BMHD whose size is not 20: its first 20 bytes are the fields and the scan
// resumes after the whole chunk, so the CMAP after it is still found.
TEST(PageChunks, BmhdOfOtherSizesKeepsTheScanAligned) {
    // Odd and even lengths are both covered: 21 and 33 data bytes need a pad byte, 22 and 24 do
    // not. A scan that resumed right after the 20 fields would take the 0xEE bytes for the start
    // of a chunk header and miss the CMAP.
    for (size_t extra : {1u, 2u, 4u, 13u}) {
        const Bytes bmhd = test::BmhdChunk(Shape(100, 7, 6));
        const Bytes fields(bmhd.begin() + 8, bmhd.end());
        const Bytes longer = Chunk("BMHD", Concat({fields, Bytes(extra, 0xEE)}));
        const test::HeaderReading reading = test::ReadHeaderOf(test::Form({longer, CMAP, BODY6}));
        ASSERT_EQ(reading.answer, RESULT_OK) << extra;
        EXPECT_EQ(reading.info.width, 100);
        EXPECT_EQ(reading.info.height, 7);
        // With one extra byte the BMHD chunk takes 8 + 21 + 1 = 30 bytes, so the CMAP data is
        // expected at 12 + 30 + 8 = 50.
        EXPECT_EQ(reading.state.cmapOffset, 12 + int32_t(longer.size()) + 8) << extra;
    }
}

TEST(PageHeaderReading, ScansFromTheCurrentPosition) {
    test::TempDir dir;
    test::KernelFile opened(dir.Write("page.iff", Page(Shape(16, 1, 4), true)));
    IlbmReadState state{};
    FormatInfo info{};
    // ReadPageHeader receives only the handle and FormatInfo, so the read state has to be attached
    // before the call.
    info.handlerState = &state;
    // Calling ReadPageHeader directly leaves out the container level, so the test itself steps
    // over the 12-byte FORM header to the first chunk.
    ASSERT_EQ(KernelSeek(opened.handle(), 12, KERNEL_SEEK_START), 12);
    ASSERT_EQ(ReadPageHeader(opened.handle(), &info), RESULT_OK);
    EXPECT_EQ(info.colorKind, 0);
    EXPECT_EQ(info.bitsPerPixel, 4);
    // Offsets count from the start of the file and not from where the scan began, which would give
    // 36 instead of 48.
    EXPECT_EQ(state.cmapOffset, 12 + 28 + 8);
}

// The same unopened handle that makes ReadNextChunkHeader answer RESULT_READ_FAILED gives a
// positioning error here, so callers of the two functions must expect different codes for it.
TEST(PageHeaderReading, UnknownPositionCannotBeScanned) {
    IlbmReadState state{};
    FormatInfo info{};
    info.handlerState = &state;
    EXPECT_EQ(ReadPageHeader(9999, &info), RESULT_CANNOT_POSITION);
}

}  // namespace
