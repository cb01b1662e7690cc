// Differential tests of the row conversions and the ByteRun1 decoder: each is
// compared, over random rows, with a plain bit-by-bit version of its rules
// written out here. Outputs carry guard bytes and inputs are allocated to
// their exact size, so a write or read beyond the row shows up too.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame/protocol/format_info.h"
#include "host/kernel.h"
#include "ilbm/read/read_messages.h"
#include "ilbm/read/read_state.h"
#include "tests/support/page_fixture.h"
#include "tests/support/random_rows.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vector_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;
using test::Rng;

constexpr size_t GUARD_BYTES = 16;
constexpr uint8_t GUARD = 0xA5;


bool Bit(const uint8_t* bytes, int64_t position) {
    return ((bytes[position / 8] >> (7 - position % 8)) & 1) != 0;
}
void SetBit(uint8_t* bytes, int64_t position) { bytes[position / 8] |= uint8_t(0x80 >> (position % 8)); }

// ---- Oracles ---------------------------------------------------------------

// Plane k's bit of each position, highest plane first, appended to a bit
// stream until the output's length bytes or the plane rows are used up.
Bytes OraclePlanesToPixels(const std::vector<Bytes>& planes, int32_t planeRowBytes, int32_t length) {
    Bytes output(size_t(std::max(length, 0)), 0);
    const int64_t outputBits = int64_t(output.size()) * 8;
    int64_t bit = 0;
    for (int64_t x = 0; x < int64_t(planeRowBytes) * 8; ++x) {
        for (int k = int(planes.size()) - 1; k >= 0; --k) {
            if (bit == outputBits) return output;
            if (Bit(planes[size_t(k)].data(), x)) SetBit(output.data(), bit);
            ++bit;
        }
    }
    return output;
}

uint8_t OracleExtract(const uint8_t* row, int64_t index, int bits) {
    uint8_t value = 0;
    for (int k = bits - 1; k >= 0; --k) {
        if (Bit(row, index * bits + (bits - 1 - k))) value |= uint8_t(1 << k);
    }
    return value;
}

// HAM expansion with pixels kept as blue, green, red: a base colour is the
// entry's first three bytes (black beyond the entries); controls 1, 2 and 3
// modify bytes 0, 2 and 1 of the previous pixel, which is black for pixel 0.
Bytes OracleExpandHam(const uint8_t* indexRow, int32_t width, int planes, const Bytes& palette) {
    const bool ham6 = planes == 6;
    const int keptBits = ham6 ? 4 : 2;
    Bytes pixels(size_t(width) * 3, 0);
    uint8_t previous[3] = {0, 0, 0};
    for (int32_t x = 0; x < width; ++x) {
        const uint8_t code = OracleExtract(indexRow, x, planes);
        const int control = ham6 ? (code >> 4) & 3 : code >> 6;
        const int operand = ham6 ? code & 0x0F : code & 0x3F;
        uint8_t pixel[3] = {previous[0], previous[1], previous[2]};
        if (control == 0) {
            const bool known = size_t(operand) < palette.size() / 4;
            for (int b = 0; b < 3; ++b) pixel[b] = known ? palette[size_t(operand) * 4 + size_t(b)] : 0;
        } else {
            const int byte = control == 1 ? 0 : control == 2 ? 2 : 1;
            pixel[byte] = uint8_t((operand << keptBits) | (pixel[byte] & ((1 << keptBits) - 1)));
        }
        std::memcpy(&pixels[size_t(x) * 3], pixel, 3);
        std::memcpy(previous, pixel, 3);
    }
    return pixels;
}

// ByteRun1 groups decoded one by one; the -9 test of a group before its -37 test.
struct OracleDecoding {
    int32_t answer;
    size_t consumed;
    size_t produced;
};

OracleDecoding OracleDecode(const Bytes& input, Bytes& destination, size_t length) {
    size_t p = 0;
    size_t produced = 0;
    int32_t answer = 1;
    while (produced < length) {
        if (p >= input.size()) { answer = -37; break; }
        const int header = int8_t(input[p]);
        if (header == -128) { ++p; continue; }
        const size_t count = header >= 0 ? size_t(header) + 1 : size_t(1 - header);
        const size_t last = header >= 0 ? p + count : p + 1;
        if (produced + count > length) { answer = -9; break; }
        if (last >= input.size()) { answer = -37; break; }
        for (size_t i = 0; i < count; ++i) destination[produced + i] = input[header >= 0 ? p + 1 + i : p + 1];
        produced += count;
        p = last + 1;
    }
    return {answer, p, produced};
}

// The decoded bytes agree, and nothing was written from length on. A row that
// fails has no use for its bytes after those its groups produced: the decoder
// may have written there, below length.
testing::AssertionResult DecodedLikeOracle(const Bytes& output, const Bytes& expected,
                                           const OracleDecoding& oracle, size_t length) {
    const size_t compared = oracle.answer == 1 ? length : oracle.produced;
    if (!std::equal(expected.begin(), expected.begin() + long(compared), output.begin())) {
        return testing::AssertionFailure() << "other bytes in the first " << compared;
    }
    if (!std::equal(expected.begin() + long(length), expected.end(), output.begin() + long(length))) {
        return testing::AssertionFailure() << "wrote at or after length " << length;
    }
    return testing::AssertionSuccess();
}

// A valid ByteRun1 stream for row with randomly chosen group lengths, runs
// wherever bytes repeat and now and then a 0x80 header that decodes to nothing.
Bytes RandomGroups(Rng& rng, const Bytes& row, bool noOps) {
    Bytes stream;
    size_t i = 0;
    while (i < row.size()) {
        if (noOps && rng() % 8 == 0) stream.push_back(0x80);
        size_t same = 1;
        while (i + same < row.size() && same < 128 && row[i + same] == row[i]) ++same;
        if (same >= 2 && rng() % 4 != 0) {
            const size_t count = 2 + rng() % (same - 1);
            stream.push_back(uint8_t(257 - count));
            stream.push_back(row[i]);
            i += count;
        } else {
            const size_t count = 1 + rng() % std::min<size_t>(128, row.size() - i);
            stream.push_back(uint8_t(count - 1));
            stream.insert(stream.end(), row.begin() + long(i), row.begin() + long(i + count));
            i += count;
        }
    }
    return stream;
}

// ---- Product set-up ----------------------------------------------------------

// A page of this depth and width, as header reading describes it.
struct ReadPage : test::PageFixture {
    ReadPage(int planes, int32_t width, bool ham = false)
        : PageFixture({.width = width, .planes = planes, .ham = ham}) {}
};

std::vector<uint8_t*> Pointers(std::vector<Bytes>& rows) {
    std::vector<uint8_t*> pointers;
    for (auto& row : rows) pointers.push_back(row.data());
    return pointers;
}

bool GuardsIntact(const Bytes& buffer, size_t from) {
    return std::all_of(buffer.begin() + long(from), buffer.end(), [](uint8_t b) { return b == GUARD; });
}

testing::AssertionResult ConvertsLikeOracle(VectorPath path, const ReadPage& page, std::vector<Bytes>& planes,
                                            int32_t length) {
    const Bytes expected = OraclePlanesToPixels(planes, page.info.planeRowBytes, length);
    Bytes output(expected.size() + GUARD_BYTES, GUARD);
    const auto pointers = Pointers(planes);
    PlanesToPixelsOn(path, &page.info, output.data(), length, pointers.data());
    const bool same = std::equal(expected.begin(), expected.end(), output.begin());
    if (same && GuardsIntact(output, expected.size())) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "planes " << planes.size() << ", width " << page.info.width
                                       << ", length " << length << (same ? ": wrote past the length" : "");
}

// The output lengths of one page: none, the whole host row, beyond the plane
// rows' bits, and cut-offs inside the row; every cut-off on narrow pages.
std::vector<int32_t> OutputLengths(Rng& rng, const ReadPage& page, int planes) {
    const int32_t stride = page.info.stride;
    const int32_t planeBytes = page.info.planeRowBytes * planes;
    std::vector<int32_t> lengths = {-1, 0, 1, stride, std::max(stride, planeBytes) + 3};
    if (stride > 1) {
        lengths.push_back(stride - 1);
        lengths.push_back(1 + int32_t(rng() % uint32_t(stride - 1)));
    }
    if (page.info.width <= 40) {
        for (int32_t n = 2; n < stride; ++n) lengths.push_back(n);
    }
    return lengths;
}

using PlanesToPixelsOracle = test::OnEachVectorPath;

TEST_P(PlanesToPixelsOracle, EveryPlaneCountWidthAndCutOffMatchesBitByBitConversion) {
    Rng rng(1);
    for (int planes = 0; planes <= 33; ++planes) {
        for (int32_t width : test::PlaneOracleWidths()) {
            const ReadPage page(planes, width);
            const size_t rowBytes = size_t(page.info.planeRowBytes);
            // Random bits everywhere, the padding positions beyond the width included.
            std::vector<Bytes> planeRows;
            for (int k = 0; k < planes; ++k) planeRows.push_back(test::RandomBytes(rng, rowBytes));
            for (int32_t length : OutputLengths(rng, page, planes)) {
                ASSERT_TRUE(ConvertsLikeOracle(GetParam(), page, planeRows, length));
            }
            // Padding bits all set: no bit beyond the width may be masked off.
            std::vector<Bytes> ones(size_t(planes), Bytes(rowBytes, 0xFF));
            ASSERT_TRUE(ConvertsLikeOracle(GetParam(), page, ones, page.info.stride));
        }
    }
}

INSTANTIATE_ON_EACH_VECTOR_PATH(PlanesToPixelsOracle);

TEST(ExtractPixelBitsOracle, EveryBitCountAndIndexMatchesBitByBitRead) {
    Rng rng(2);
    const Bytes row = test::RandomBytes(rng, 64);
    for (int bits = 0; bits <= 8; ++bits) {
        const int32_t pixels = bits == 0 ? 64 : 64 * 8 / bits;
        for (int32_t index = 0; index < pixels; ++index) {
            ASSERT_EQ(ExtractPixelBits(row.data(), index, bits), OracleExtract(row.data(), index, bits))
                << "bits " << bits << ", index " << index;
        }
    }
}

// Rows of packed pixels, as hosts hold them, against one byte per value, both ways
// through the kernels the module's conversions are built from (PackPixelValues,
// UnpackPixelValues), against a bit-by-bit packing. Values have random bits above
// their depth, which packing must drop; rows and values are exactly as long as the
// call may use, with guard bytes after them.
using PixelValuesOracle = test::OnEachVectorPath;

TEST_P(PixelValuesOracle, EveryDepthAndWidthPacksAndUnpacksLikeBitByBit) {
    Rng rng(4);
    for (int bits = 1; bits <= 8; ++bits) {
        for (int32_t width : test::PlaneOracleWidths()) {
            const size_t count = size_t(width);
            const size_t rowBytes = (count * size_t(bits) + 7) / 8;
            const Bytes values = test::RandomBytes(rng, count);
            Bytes expected(rowBytes, 0);
            for (size_t x = 0; x < count; ++x) {
                for (int k = 0; k < bits; ++k) {
                    if ((values[x] >> (bits - 1 - k)) & 1) SetBit(expected.data(), int64_t(x) * bits + k);
                }
            }
            Bytes row(rowBytes + GUARD_BYTES, GUARD);
            PackPixelValues(GetParam(), values.data(), count, bits, row.data());
            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), row.begin())) << bits << " bits, " << width;
            ASSERT_TRUE(GuardsIntact(row, rowBytes)) << bits << " bits, " << width << ": wrote past the row";

            const Bytes stream = test::RandomBytes(rng, rowBytes);
            Bytes unpacked(count + GUARD_BYTES, GUARD);
            UnpackPixelValues(GetParam(), stream.data(), count, bits, unpacked.data());
            for (size_t x = 0; x < count; ++x) {
                ASSERT_EQ(unpacked[x], OracleExtract(stream.data(), int64_t(x), bits))
                    << bits << " bits, width " << width << ", pixel " << x;
            }
            ASSERT_TRUE(GuardsIntact(unpacked, count)) << bits << " bits, " << width << ": wrote past the values";
        }
    }
}

#if !defined(_WIN32)
// Memory whose readable part ends at a page that may not be touched: a row placed at
// its end faults on any read or write past the row.
class MemoryEndingAtAGuardPage {
public:
    MemoryEndingAtAGuardPage() : page_(size_t(sysconf(_SC_PAGESIZE))) {
        void* memory = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return;
        memory_ = static_cast<uint8_t*>(memory);
        if (mprotect(memory_ + page_, page_, PROT_NONE) != 0) Release();
    }
    ~MemoryEndingAtAGuardPage() { Release(); }
    MemoryEndingAtAGuardPage(const MemoryEndingAtAGuardPage&) = delete;
    MemoryEndingAtAGuardPage& operator=(const MemoryEndingAtAGuardPage&) = delete;

    bool Valid() const { return memory_ != nullptr; }
    size_t Capacity() const { return page_; }
    // The last count readable bytes, holding bytes.
    uint8_t* Last(size_t count, const Bytes& bytes = {}) {
        uint8_t* at = memory_ + page_ - count;
        std::memset(at, 0, count);
        if (!bytes.empty()) std::memcpy(at, bytes.data(), std::min(count, bytes.size()));
        return at;
    }

private:
    void Release() {
        if (memory_ != nullptr) munmap(memory_, 2 * page_);
        memory_ = nullptr;
    }
    size_t page_;
    uint8_t* memory_ = nullptr;
};
#endif

// The row and the values end where readable memory ends: a vector load or store
// that reaches past either (even one the result does not use) faults.
TEST_P(PixelValuesOracle, RowsEndingAtUnreadableMemoryAreNeitherReadNorWrittenPast) {
#if defined(_WIN32)
    GTEST_SKIP() << "guard pages are made with mmap";
#else
    MemoryEndingAtAGuardPage rowMemory;
    MemoryEndingAtAGuardPage valueMemory;
    ASSERT_TRUE(rowMemory.Valid() && valueMemory.Valid());
    Rng rng(5);
    for (int bits = 1; bits <= 8; ++bits) {
        for (int32_t width : test::PlaneOracleWidths()) {
            const size_t count = size_t(width);
            const size_t rowBytes = (count * size_t(bits) + 7) / 8;
            if (count > valueMemory.Capacity()) continue;
            Bytes stream = test::RandomBytes(rng, rowBytes);
            // The bits after the last value are 0, as packing leaves them.
            const size_t usedBits = count * size_t(bits) % 8;
            if (usedBits != 0) stream.back() &= uint8_t(0xFF << (8 - usedBits));
            uint8_t* values = valueMemory.Last(count);
            UnpackPixelValues(GetParam(), rowMemory.Last(rowBytes, stream), count, bits, values);
            for (size_t x = 0; x < count; ++x) {
                ASSERT_EQ(values[x], OracleExtract(stream.data(), int64_t(x), bits))
                    << bits << " bits, width " << width << ", pixel " << x;
            }
            uint8_t* row = rowMemory.Last(rowBytes);
            PackPixelValues(GetParam(), values, count, bits, row);
            ASSERT_TRUE(std::equal(stream.begin(), stream.end(), row)) << bits << " bits, width " << width;
        }
    }
#endif
}

INSTANTIATE_ON_EACH_VECTOR_PATH(PixelValuesOracle);

// HAM6, HAM8 and the other plane counts, with base colour tables shorter and
// longer than the codes can address.
TEST(ExpandHamRowOracle, EveryPlaneCountWidthAndPaletteSizeMatchesPlainExpansion) {
    Rng rng(3);
    for (int planes = 0; planes <= 8; ++planes) {
        for (int32_t width = 0; width <= 300; ++width) {
            for (size_t entries : {0, 1, 16, 33, 64, 256}) {
                ReadPage page(planes, width, true);
                Bytes palette = test::RandomBytes(rng, entries * 4);
                page.state.hamPalette = palette.data();
                page.state.hamPaletteEntries = uint32_t(entries);
                const Bytes indexRow = test::RandomBytes(rng, size_t(HostStride(8, width)));
                Bytes hostRow(size_t(page.info.stride) + GUARD_BYTES, GUARD);
                std::vector<uint8_t*> pixels(indexRow.size());
                for (int32_t x = 0; x < width; ++x) pixels[size_t(x)] = hostRow.data() + 3 * x;

                ASSERT_EQ(ExpandHamRow(&page.info, indexRow.data(), pixels.data()), 1);
                const Bytes expected = OracleExpandHam(indexRow.data(), width, planes, palette);
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), hostRow.begin()))
                    << "planes " << planes << ", width " << width << ", entries " << entries;
                ASSERT_TRUE(GuardsIntact(hostRow, expected.size()))
                    << "planes " << planes << ", width " << width << ": wrote after the last pixel";
            }
        }
    }
}

// A stream and the number of bytes to produce from it.
struct DecodeCase {
    Bytes input;
    size_t length;
};

// Valid rows, rows asked for fewer or more bytes than the stream holds,
// streams cut short, and plain noise.
DecodeCase RandomDecodeCase(Rng& rng) {
    const Bytes row = test::RunsAndNoise(rng, rng() % 700);
    DecodeCase c{RandomGroups(rng, row, rng() % 2 == 0), row.size()};
    switch (rng() % 5) {
        case 0: c.length = rng() % (row.size() + 1); break;
        case 1: c.length = row.size() + 1 + rng() % 200; break;
        case 2: c.input.resize(rng() % (c.input.size() + 1)); break;
        case 3: c.input = test::RandomBytes(rng, rng() % 400); break;
        default: c.input.push_back(uint8_t(rng()));  // a byte after the row is never taken
    }
    return c;
}

TEST(DecodeByteRun1Oracle, RandomStreamsDecodeLikeGroupByGroupDecoding) {
    Rng rng(4);
    for (int round = 0; round < 20000; ++round) {
        const DecodeCase c = RandomDecodeCase(rng);
        Bytes expected(c.length + GUARD_BYTES, GUARD);
        const OracleDecoding oracle = OracleDecode(c.input, expected, c.length);

        Bytes output(c.length + GUARD_BYTES, GUARD);
        size_t consumed = ~size_t(0);
        const int32_t answer = DecodeByteRun1(c.input.data(), c.input.size(), output.data(), c.length, &consumed);
        ASSERT_EQ(answer, oracle.answer) << "round " << round;
        ASSERT_EQ(consumed, oracle.consumed) << "round " << round;
        ASSERT_TRUE(DecodedLikeOracle(output, expected, oracle, c.length)) << "round " << round;
    }
}

// Page shapes for rows read from a file: plane counts, a mask plane, HAM.
struct RowShape {
    int planes;
    int32_t width;
    bool masked;
    bool ham;
};

constexpr RowShape ROW_SHAPES[] = {
    {1, 16, false, false}, {1, 0, false, false},  {4, 33, true, false}, {5, 320, false, false},
    {6, 100, false, true}, {8, 640, true, false}, {8, 17, false, true}, {24, 200, false, false},
    {12, 50, true, false},
};

// Rows back to back in a file, as a compressed BODY holds them, read one
// after the other: each row's answer, bytes and the position it leaves.
TEST(UnpackByteRun1RowOracle, ConsecutiveRowsLeaveThePositionAfterTheirLastGroup) {
    Rng rng(5);
    test::TempDir dir;
    for (const RowShape& shape : ROW_SHAPES) {
        for (int variant = 0; variant < 20; ++variant) {
            ReadPage page(shape.planes, shape.width, shape.ham);
            const size_t rowBytes = size_t(page.info.planeRowBytes) * size_t(shape.planes + (shape.masked ? 1 : 0));
            page.info.encodedRowBytes = int32_t(rowBytes);
            const size_t readAhead = std::max(2 * size_t(page.info.planeRowBytes) * size_t(page.info.bitsPerPixel),
                                              2 * rowBytes) + 5;
            Bytes file;
            for (int row = 0; row < 6; ++row) {
                const Bytes stream = RandomGroups(rng, test::RunsAndNoise(rng, rowBytes), variant % 2 == 0);
                file.insert(file.end(), stream.begin(), stream.end());
            }
            // Then a tail of noise, or the file cut short in the middle of a row.
            if (variant % 3 == 0) file.resize(rng() % (file.size() + 1));
            else { const Bytes tail = test::RandomBytes(rng, rng() % 50); file.insert(file.end(), tail.begin(), tail.end()); }
            const std::string path = dir.Write("rows.iff", file);
            const int32_t handle = KernelOpen(path.c_str(), KERNEL_OPEN_READ_ONLY | KERNEL_OPEN_BINARY,
                                              KERNEL_PERMISSION_READ);
            ASSERT_GE(handle, 0);

            size_t position = 0;
            for (int row = 0; row < 7; ++row) {
                const Bytes window(file.begin() + long(position),
                                   file.begin() + long(std::min(file.size(), position + readAhead)));
                Bytes expected(rowBytes + GUARD_BYTES, GUARD);
                const OracleDecoding oracle = OracleDecode(window, expected, rowBytes);
                const int32_t expectedAnswer = rowBytes > 0 && window.empty() ? -15 : oracle.answer;

                Bytes output(rowBytes + GUARD_BYTES, GUARD);
                const int32_t answer = UnpackByteRun1Row(&page.info, handle, output.data(), int32_t(rowBytes));
                SCOPED_TRACE(testing::Message() << "planes " << shape.planes << ", width " << shape.width
                                                << ", variant " << variant << ", row " << row);
                ASSERT_EQ(answer, expectedAnswer);
                ASSERT_TRUE(DecodedLikeOracle(output, expected, oracle, rowBytes));
                if (!window.empty()) position += oracle.consumed;
                ASSERT_EQ(KernelSeek(handle, 0, KERNEL_SEEK_CURRENT), int32_t(position));
                if (answer != 1) break;
            }
            KernelClose(handle);
        }
    }
}

}  // namespace
