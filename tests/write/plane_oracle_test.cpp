// Differential tests of the plane encoding and the ByteRun1 compressor: each
// is compared, over random rows, with a plain version of its rules written out
// here. Plane rows carry guard bytes and sources are allocated to their exact
// size, so a write or read beyond a row shows up too.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/protocol/format_info.h"
#include "host/kernel.h"
#include "ilbm/read/read_messages.h"
#include "ilbm/read/read_state.h"
#include "ilbm/write/write_messages.h"
#include "ilbm/write/write_state.h"
#include "tests/support/write_fixture.h"
#include "tests/support/random_rows.h"
#include "tests/support/vector_paths.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test::Rng;

constexpr size_t GUARD_BYTES = 16;
constexpr uint8_t GUARD = 0x5A;


bool Bit(const uint8_t* bytes, int64_t position) {
    return ((bytes[position / 8] >> (7 - position % 8)) & 1) != 0;
}
void SetBit(uint8_t* bytes, int64_t position) { bytes[position / 8] |= uint8_t(0x80 >> (position % 8)); }

// ---- Oracles ---------------------------------------------------------------

// The source as one bit stream: each pixel's first bit to the highest plane,
// until the stream or the plane rows are used up.
std::vector<Bytes> OraclePixelsToPlanes(const Bytes& source, int bitsPerPixel, int32_t planeRowBytes) {
    std::vector<Bytes> planes(size_t(bitsPerPixel), Bytes(size_t(planeRowBytes), 0));
    const int64_t sourceBits = int64_t(source.size()) * 8;
    int64_t bit = 0;
    for (int64_t x = 0; x < int64_t(planeRowBytes) * 8; ++x) {
        for (int k = bitsPerPixel - 1; k >= 0; --k) {
            if (bit == sourceBits) return planes;
            if (Bit(source.data(), bit)) SetBit(planes[size_t(k)].data(), x);
            ++bit;
        }
    }
    return planes;
}

void PutLiteral(Bytes& out, const uint8_t* b, size_t from, size_t count) {
    out.push_back(uint8_t(count - 1));
    out.insert(out.end(), b + from, b + from + count);
}

// One run group from p; marks the last byte pending when the run leaves it alone.
size_t OracleRun(Bytes& out, const uint8_t* b, size_t n, size_t p, bool& pending) {
    size_t length = 1;
    while (p + length <= n - 2 && length < 128 && b[p + length] == b[p]) ++length;
    if (p + length == n - 1) {
        if (b[n - 1] == b[n - 2] && length < 128) ++length;
        else pending = true;
    }
    out.push_back(uint8_t(257 - length));
    out.push_back(b[p]);
    return length;
}

// One literal group from p: up to the next pair of equal bytes, at most 127
// bytes, or to the end of the row when only the last byte would be left.
size_t OracleLiteral(Bytes& out, const uint8_t* b, size_t n, size_t p, bool& pending) {
    size_t end = n - 1;
    for (size_t r = p + 1; r + 2 <= n; ++r) {
        if (b[r] == b[r + 1]) { end = r + 1; break; }
    }
    end = std::min(end, p + 128);
    size_t count = end - 1 - p;
    if (end == n - 1) {
        count = end - p < 128 ? n - p : n - 1 - p;
        pending = end - p == 128;
    }
    PutLiteral(out, b, p, count);
    return count;
}

Bytes OracleEncode(const Bytes& row) {
    Bytes out;
    const size_t n = row.size();
    const uint8_t* b = row.data();
    bool pending = false;
    size_t p = 0;
    while (n > 0 && p < n - 1 && !pending) {
        p += b[p] == b[p + 1] ? OracleRun(out, b, n, p, pending) : OracleLiteral(out, b, n, p, pending);
    }
    if (pending) PutLiteral(out, b, n - 1, 1);
    return out;
}

// ---- Tests -----------------------------------------------------------------

// A page of this depth and width, as PrepareWriteInfo describes it.
using WritePage = test::WritePageFixture;

// Plane rows start cleared, as the caller must leave them, and end in guards.
testing::AssertionResult EncodesLikeOracle(VectorPath path, const WritePage& page, const Bytes& source) {
    const int bits = page.info.bitsPerPixel;
    const size_t rowBytes = size_t(page.info.planeRowBytes);
    std::vector<Bytes> planes(size_t(bits), Bytes(rowBytes + GUARD_BYTES, 0));
    std::vector<uint8_t*> pointers;
    for (auto& plane : planes) {
        std::fill(plane.begin() + long(rowBytes), plane.end(), GUARD);
        pointers.push_back(plane.data());
    }
    PixelsToPlanesOn(path, &page.info, source.data(), int32_t(source.size()), pointers.data());
    const auto expected = OraclePixelsToPlanes(source, bits, page.info.planeRowBytes);
    for (size_t k = 0; k < planes.size(); ++k) {
        Bytes withGuards = expected[k];
        withGuards.resize(rowBytes + GUARD_BYTES, GUARD);
        if (planes[k] != withGuards) {
            return testing::AssertionFailure() << "bits " << bits << ", width " << page.info.width
                                               << ", length " << source.size() << ": plane " << k;
        }
    }
    return testing::AssertionSuccess();
}

// Source lengths: the whole host row, cut-offs inside it, and more than the
// plane rows hold; every cut-off on narrow pages.
std::vector<size_t> SourceLengths(Rng& rng, const WritePage& page) {
    const size_t stride = size_t(page.info.stride);
    const size_t planeBytes = size_t(page.info.encodedRowBytes);
    std::vector<size_t> lengths = {0, 1, stride, std::max(stride, planeBytes) + 3};
    if (stride > 1) {
        lengths.push_back(stride - 1);
        lengths.push_back(1 + rng() % (stride - 1));
    }
    if (page.info.width <= 40) {
        for (size_t n = 2; n < stride; ++n) lengths.push_back(n);
    }
    return lengths;
}

using PixelsToPlanesOracle = test::OnEachVectorPath;

TEST_P(PixelsToPlanesOracle, EveryBitDepthWidthAndCutOffMatchesBitByBitConversion) {
    Rng rng(11);
    for (int bits = 0; bits <= 33; ++bits) {
        for (int32_t width : test::PlaneOracleWidths()) {
            const WritePage page(bits, width);
            // Random padding bits after the last pixel, then padding all set.
            for (size_t length : SourceLengths(rng, page)) {
                ASSERT_TRUE(EncodesLikeOracle(GetParam(), page, test::RandomBytes(rng, length)));
            }
            ASSERT_TRUE(EncodesLikeOracle(GetParam(), page, Bytes(size_t(page.info.stride), 0xFF)));
        }
    }
}

INSTANTIATE_ON_EACH_VECTOR_PATH(PixelsToPlanesOracle);

// Rows of every length up to 700 and then longer ones, from runs and noise
// whose lengths sit at the 127/128-byte group limits.
TEST(EncodeByteRun1Oracle, RandomRowsCompressLikeTheGroupRulesAndDecodeBack) {
    Rng rng(12);
    for (int round = 0; round < 12000; ++round) {
        const size_t n = round < 700 ? size_t(round) : 2 + rng() % 5000;
        if (n == 1) continue;  // a file row is whole 16-bit words: never one byte
        const Bytes row = round % 7 == 0 ? test::RandomBytes(rng, n) : test::RunsAndNoise(rng, n);
        const Bytes expected = OracleEncode(row);

        Bytes output(ByteRun1Bound(n), GUARD);
        const size_t produced = EncodeByteRun1(row.data(), n, output.data());
        ASSERT_EQ(produced, expected.size()) << "length " << n << ", round " << round;
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), output.begin())) << "length " << n;

        Bytes decoded(n);
        size_t consumed = 0;
        ASSERT_EQ(DecodeByteRun1(output.data(), produced + 1, decoded.data(), n, &consumed), 1);
        ASSERT_EQ(consumed, produced);
        ASSERT_EQ(decoded, row);
    }
}

// WriteRow: the file row is the plane rows of the whole stride, each plane
// row compressed by itself, appended to the file row after row.
TEST(WriteRowOracle, RowsAreWrittenAsPlaneRowsCompressedOneByOne) {
    Rng rng(13);
    test::TempDir dir;
    for (int bits : {1, 2, 3, 4, 5, 6, 7, 8, 24}) {
        for (int32_t width : {0, 1, 15, 16, 17, 31, 33, 100, 300, 1000}) {
            WritePage page(bits, width);
            const std::string path = dir.File("rows.iff");
            const int32_t handle = KernelOpen(path.c_str(), KERNEL_OPEN_READ_WRITE | KERNEL_OPEN_CREATE |
                                                  KERNEL_OPEN_TRUNCATE | KERNEL_OPEN_BINARY,
                                              KERNEL_PERMISSION_WRITE);
            ASSERT_GE(handle, 0);
            Bytes expected;
            // Never null, as the save driver's buffer of a page of width 0 is not either.
            Bytes encodedRow(size_t(page.info.encodedRowBytes) + 1);
            for (int row = 0; row < 4; ++row) {
                const Bytes hostRow = row % 2 == 0 ? test::RunsAndNoise(rng, size_t(page.info.stride))
                                                   : test::RandomBytes(rng, size_t(page.info.stride));
                ASSERT_EQ(WriteRow(handle, &page.info, hostRow.data(), encodedRow.data()), 1);
                for (const Bytes& plane : OraclePixelsToPlanes(hostRow, bits, page.info.planeRowBytes)) {
                    const Bytes packed = OracleEncode(plane);
                    expected.insert(expected.end(), packed.begin(), packed.end());
                }
            }
            KernelClose(handle);
            ASSERT_EQ(test::ReadWholeFile(path), expected) << "bits " << bits << ", width " << width;
        }
    }
}

}  // namespace
