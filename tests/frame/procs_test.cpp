// The message procedures: which messages each takes itself, what the default
// answers for the rest, and that parameter records reach the handlers intact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/protocol/format_procs.h"
#include "frame/protocol/result_codes.h"
#include "ilbm/read/read_messages.h"
#include "ilbm/read/read_state.h"
#include "ilbm/write/write_messages.h"
#include "ilbm/write/write_state.h"
#include "tests/support/page_fixture.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/temp_dir.h"

namespace {

// Put into the word before each call; finding it again shows that the procedure did not write
// through its parameter.
constexpr int32_t UNTOUCHED = 0x5EED;

struct WordCase {
    const char* proc;
    uint32_t message;
    int32_t answer;
    int32_t word;  // the word the parameter points to, afterwards
};

// GoogleTest prints the parameter of a failing test with this operator.
std::ostream& operator<<(std::ostream& out, const WordCase& c) {
    return out << c.proc << " message " << c.message;
}

// Any name other than "read" selects the write procedure.
FormatProc ProcNamed(const std::string& name) {
    return name == "read" ? IlbmReadProc : IlbmWriteProc;
}

class WordMessages : public testing::TestWithParam<WordCase> {};

TEST_P(WordMessages, AnswerAndWord) {
    int32_t word = UNTOUCHED;
    // The address of `word` is passed as the message's parameter, and 0 where a real read would
    // pass a file handle.
    EXPECT_EQ(ProcNamed(GetParam().proc)(GetParam().message, 0, &word), GetParam().answer);
    EXPECT_EQ(word, GetParam().word);
}

// Each procedure reports the size of its own state only; asked for the other's, it answers
// RESULT_OK and leaves the word alone. Messages for real work in the other direction are refused,
// while unknown numbers, even 0xFFFFFFFF, get RESULT_OK.
INSTANTIATE_TEST_SUITE_P(
    Procs, WordMessages,
    testing::Values(
        WordCase{"read", FMSG_READ_STATE_SIZE, RESULT_OK, int32_t(sizeof(IlbmReadState))},
        WordCase{"write", FMSG_WRITE_STATE_SIZE, RESULT_OK, int32_t(sizeof(IlbmWriteState))},
        WordCase{"read", FMSG_WRITE_STATE_SIZE, RESULT_OK, UNTOUCHED},
        WordCase{"write", FMSG_READ_STATE_SIZE, RESULT_OK, UNTOUCHED},
        WordCase{"read", FMSG_QUERY_FLAG, RESULT_OK, 1},
        WordCase{"write", FMSG_QUERY_FLAG, RESULT_OK, 1},
        WordCase{"read", FMSG_WRITE_PALETTE, RESULT_OK, UNTOUCHED},
        WordCase{"write", FMSG_READ_HEADER, RESULT_NOT_THIS_FORMAT, UNTOUCHED},
        WordCase{"write", FMSG_READ_ROWS, RESULT_NOT_THIS_FORMAT, UNTOUCHED},
        WordCase{"read", FMSG_PREPARE_WRITE, RESULT_NOT_THIS_FORMAT, UNTOUCHED},
        WordCase{"read", FMSG_WRITE_HEADER, RESULT_NOT_THIS_FORMAT, UNTOUCHED},
        WordCase{"read", FMSG_WRITE_ROWS, RESULT_NOT_THIS_FORMAT, UNTOUCHED},
        // Numbers without a handler, inside the tables and outside them.
        WordCase{"read", 0, RESULT_OK, UNTOUCHED}, WordCase{"write", 0, RESULT_OK, UNTOUCHED},
        WordCase{"read", 12, RESULT_OK, UNTOUCHED}, WordCase{"write", 14, RESULT_OK, UNTOUCHED},
        WordCase{"read", FMSG_BEGIN_WRITE_ROWS, RESULT_OK, UNTOUCHED},
        WordCase{"write", FMSG_END_READ_ROWS, RESULT_OK, UNTOUCHED},
        WordCase{"read", 19, RESULT_OK, UNTOUCHED}, WordCase{"write", 19, RESULT_OK, UNTOUCHED},
        WordCase{"read", 0xFFFFFFFFu, RESULT_OK, UNTOUCHED},
        WordCase{"write", 0x80000000u, RESULT_OK, UNTOUCHED}));

TEST(WritePaletteRequest, NoPaletteAboveEightBitsOtherwiseRefused) {
    // Its own address serves as a non-null palette value. It is only compared, not used as a
    // palette.
    HostPalette preset = reinterpret_cast<HostPalette>(&preset);
    // At 24 bits the request succeeds and the palette is cleared to null. At 8 bits it is refused
    // and the caller's palette must stay as it was.
    for (int32_t bits : {24, 8}) {
        FormatInfo info{};
        info.bitsPerPixel = bits;
        PaletteRequest request{&info, preset};
        const int32_t answer = IlbmWriteProc(FMSG_READ_PALETTE, 0, &request);
        EXPECT_EQ(answer, bits > 8 ? RESULT_OK : RESULT_NOT_THIS_FORMAT) << bits;
        EXPECT_EQ(request.palette, bits > 8 ? nullptr : preset) << bits;
    }
}

// A whole read through the procedure: the header, the palette and two rows of
// a 16-pixel, 2-plane page with a 4-colour map.
TEST(ReadProc, CarriesEveryParameterRecordToItsHandler) {
    // Two planes give indices 0 to 3, and both rows use all four, so a swapped or lost plane
    // changes the result.
    const std::vector<std::vector<uint32_t>> pixels = {
        {0, 1, 2, 3, 3, 2, 1, 0, 0, 0, 1, 1, 2, 2, 3, 3},
        {3, 3, 3, 3, 0, 0, 0, 0, 1, 2, 1, 2, 1, 2, 1, 2}};
    test::Bmhd bmhd;
    bmhd.height = 2;
    bmhd.planes = 2;
    const std::vector<uint32_t> cmap = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    test::TempDir dir;
    test::KernelFile file(
        dir.Write("page.iff", test::SimplePage(bmhd, test::PlanarRows(pixels, 16, 2), &cmap)));
    const int32_t handle = file.handle();

    FormatInfo info{};
    IlbmReadState state;
    // The state size is asked for first, because the caller provides the memory that the later
    // messages work in.
    ASSERT_EQ(IlbmReadProc(FMSG_READ_STATE_SIZE, 0, &info.handlerStateSize), RESULT_OK);
    // Stops the test on a mismatch, since the handler would otherwise be given a buffer of a
    // different size than it asked for.
    ASSERT_EQ(info.handlerStateSize, int32_t(sizeof state));
    info.handlerState = &state;
    info.pageNumber = 1;
    ASSERT_EQ(IlbmReadProc(FMSG_READ_HEADER, handle, &info), RESULT_OK);
    // The stride is worked out here from the width and depth, so this has to follow the header
    // message.
    info.stride = int32_t(HostStride(info.bitsPerPixel, info.width));

    PaletteRequest paletteRequest{&info, nullptr};
    ASSERT_EQ(IlbmReadProc(FMSG_READ_PALETTE, handle, &paletteRequest), RESULT_OK);
    ASSERT_NE(paletteRequest.palette, nullptr);
    // Entries are stored as blue, green, red and a zero byte: 0xFF0000 becomes 0, 0, 0xFF, 0.
    EXPECT_EQ(test::PaletteEntries(paletteRequest.palette),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0}));
    // The palette returned by the procedure is the caller's to free.
    KernelFreePalette(paletteRequest.palette);

    // Both lengths come from `info`, so the buffers can only be made once the header is read and
    // the stride set.
    std::vector<uint8_t> hostRow(size_t(info.stride)), encodedRow(size_t(info.encodedRowBytes));
    RowBuffers buffers{hostRow.data(), encodedRow.data()};
    RowRequest rows{&info, &buffers, 0};
    ASSERT_EQ(IlbmReadProc(FMSG_BEGIN_READ_ROWS, handle, &rows), RESULT_OK);
    // The file is placed at the pixel data once. The loop does not seek again, so each row must
    // leave the position at the start of the next.
    ASSERT_EQ(KernelSeek(handle, info.bodyOffset, KERNEL_SEEK_START), info.bodyOffset);
    for (int32_t y = 0; y < 2; ++y) {
        // rowEnd is exclusive: 1 asks for row 0, then 2 for row 1, both decoded into the same
        // buffer.
        rows.rowEnd = y + 1;
        ASSERT_EQ(IlbmReadProc(FMSG_READ_ROWS, handle, &rows), RESULT_OK) << y;
        std::vector<uint8_t> expected(hostRow.size(), 0);
        for (size_t x = 0; x < 16; ++x) {
            // Four pixels share a byte, the leftmost in the top two bits: 0, 1, 2, 3 pack into 00
            // 01 10 11 = 0x1B. Any bytes of the row beyond the 16 pixels are expected to be 0.
            expected[x / 4] |= uint8_t(pixels[size_t(y)][x] << (6 - 2 * (x % 4)));
        }
        EXPECT_EQ(hostRow, expected) << y;
    }
    EXPECT_EQ(IlbmReadProc(FMSG_END_READ_ROWS, handle, &rows), RESULT_OK);
}

}  // namespace
