// Rows: the input is a row geometry (four bytes) and arbitrary bytes. The bytes
// are decompressed as one file row of that geometry, from memory and from a
// file, and turned into pixels (HAM colours on HAM rows); the same bytes, taken
// as a row, are compressed and must decompress back to themselves, and taken as
// a host row they must come back from the bit-planes unchanged.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/protocol/format_info.h"
#include "fuzz/fuzz_files.h"
#include "host/kernel.h"
#include "ilbm/read/read_messages.h"
#include "ilbm/read/read_state.h"
#include "tests/support/page_fixture.h"
#include "ilbm/write/write_messages.h"
#include "ilbm/write/write_state.h"

namespace {

constexpr VectorPath VECTOR_PATHS[] = {VectorPath::Plain, VectorPath::Sse2, VectorPath::Avx2};

using fuzz::Require;

constexpr int32_t MAX_WIDTH = 2048;
constexpr int32_t PLANE_CHOICES = 34;  // 0 to 33: every common depth and a few past 32
constexpr int32_t CREATE_FILE =
    KERNEL_OPEN_BINARY | KERNEL_OPEN_TRUNCATE | KERNEL_OPEN_CREATE | KERNEL_OPEN_READ_WRITE;

// A buffer of exactly its size, so the sanitizer sees every byte written beyond it.
struct ExactBuffer {
    explicit ExactBuffer(size_t n) : size(n), bytes(new uint8_t[n == 0 ? 1 : n]()) {}
    size_t size;
    std::unique_ptr<uint8_t[]> bytes;
    uint8_t* data() { return bytes.get(); }
};

struct Geometry {
    int32_t width;
    int32_t planes;
    bool masking;
    bool ham;
    uint32_t baseColors;
};

Geometry GeometryFrom(const uint8_t* head) {
    Geometry g;
    g.width = int32_t((head[0] | head[1] << 8) % MAX_WIDTH);
    g.planes = head[2] % PLANE_CHOICES;
    g.masking = (head[3] & 1) != 0;
    g.ham = (head[3] & 2) != 0 && g.planes >= 1 && g.planes <= 8;
    g.baseColors = uint32_t(head[3] >> 2);
    return g;
}

// A page of this geometry, as the header reading would have described it.
struct RowPage : test::PageFixture {
    explicit RowPage(const Geometry& g)
        : PageFixture({.width = g.width,
                       .planes = g.planes,
                       .ham = g.ham,
                       .masking = uint8_t(g.masking ? MASKING_HAS_MASK : 0),
                       .compression = 1}) {}
};

struct Decoded {
    int32_t answer;
    size_t consumed;
    size_t produced;
};

// ByteRun1 as published, group by group: the peer that DecodeByteRun1 must agree with.
Decoded ReferenceDecode(const uint8_t* in, size_t n, uint8_t* out, size_t length) {
    size_t p = 0;
    size_t i = 0;
    while (i < length) {
        if (p >= n) return {-37, p, i};
        const int h = int8_t(in[p]);
        if (h == -128) {
            ++p;
            continue;
        }
        const size_t m = h >= 0 ? size_t(h) + 1 : size_t(1 - h);
        if (i + m > length) return {-9, p, i};
        const size_t last = h >= 0 ? p + m : p + 1;  // the group's last input byte
        if (last >= n) return {-37, p, i};
        for (size_t k = 0; k < m; ++k) out[i + k] = h >= 0 ? in[p + 1 + k] : in[p + 1];
        i += m;
        p = last + 1;
    }
    return {1, p, i};
}

void CheckDecode(const uint8_t* in, size_t n, size_t length, ExactBuffer& row) {
    ExactBuffer reference(length);
    const Decoded wanted = ReferenceDecode(in, n, reference.data(), length);
    size_t consumed = 0;
    const int32_t answer = DecodeByteRun1(in, n, row.data(), length, &consumed);
    Require(answer == wanted.answer, "DecodeByteRun1 answers otherwise than ByteRun1");
    Require(consumed == wanted.consumed, "DecodeByteRun1 stops elsewhere");
    Require(std::memcmp(row.data(), reference.data(), wanted.produced) == 0,
            "DecodeByteRun1 produces other bytes");
}

// The same row read from a file: the row's answer, and the position just after
// the bytes it used, with the read-ahead that a row may take.
void CheckUnpackFromFile(const RowPage& page, const uint8_t* in, size_t n) {
    const std::string path = fuzz::ScratchPath("row.bin");
    fuzz::WriteFile(path, in, n);
    const int32_t handle = KernelOpen(path.c_str(), KERNEL_OPEN_BINARY, KERNEL_PERMISSION_READ);
    Require(handle >= 0, "cannot open the row file");
    const size_t length = size_t(page.info.encodedRowBytes);
    ExactBuffer row(length);
    const int32_t answer = UnpackByteRun1Row(&page.info, handle, row.data(), int32_t(length));
    const int32_t position = KernelSeek(handle, 0, KERNEL_SEEK_CURRENT);
    KernelClose(handle);
    const int64_t readAhead = std::max<int64_t>(
        2 * int64_t(page.info.planeRowBytes) * page.info.bitsPerPixel, 2 * int64_t(length)) + 5;
    const size_t visible = std::min<size_t>(n, size_t(readAhead));
    ExactBuffer reference(length);
    Decoded wanted = ReferenceDecode(in, visible, reference.data(), length);
    if (length == 0) wanted = {1, 0, 0};
    else if (n == 0) wanted = {-15, 0, 0};
    Require(answer == wanted.answer, "a row from a file answers otherwise");
    Require(position == int32_t(wanted.consumed), "a row leaves the file elsewhere");
}

uint64_t ReferencePixel(const RowPage& page, uint8_t* const* planeRows, int32_t x) {
    uint64_t value = 0;
    for (int32_t k = page.state.bmhd.nPlanes - 1; k >= 0; --k) {
        value = value << 1 | ((planeRows[k][x / 8] >> (7 - x % 8)) & 1u);
    }
    return value;
}

uint64_t PackedPixel(const uint8_t* row, int32_t x, int32_t bits) {
    uint64_t value = 0;
    for (int64_t b = int64_t(x) * bits; b < (int64_t(x) + 1) * bits; ++b) {
        value = value << 1 | ((row[b / 8] >> (7 - b % 8)) & 1u);
    }
    return value;
}

std::vector<uint8_t*> PlaneRows(uint8_t* encoded, const RowPage& page) {
    std::vector<uint8_t*> rows;
    for (int32_t k = 0; k < page.state.bmhd.nPlanes; ++k) {
        rows.push_back(encoded + size_t(k) * size_t(page.info.planeRowBytes));
    }
    return rows;
}

// The HAM codes of the row become colours; the base colours come from the input.
void ExpandHam(RowPage& page, ExactBuffer& indexRow, const Geometry& g,
               const uint8_t* in, size_t n) {
    ExactBuffer colors(size_t(g.baseColors) * HOST_COLOR_ENTRY_BYTES);
    for (size_t i = 0; i < colors.size; ++i) colors.data()[i] = n == 0 ? uint8_t(i) : in[i % n];
    page.state.hamPalette = colors.data();
    page.state.hamPaletteEntries = g.baseColors;
    ExactBuffer hostRow(size_t(page.info.stride));
    std::vector<uint8_t*> pixels;
    for (int32_t x = 0; x < g.width; ++x) pixels.push_back(hostRow.data() + 3 * size_t(x));
    Require(ExpandHamRow(&page.info, indexRow.data(), pixels.data()) == 1, "HAM expansion fails");
    page.state.hamPalette = nullptr;
}

void CheckPixels(RowPage& page, ExactBuffer& encoded, const Geometry& g, const uint8_t* in,
                 size_t n) {
    std::vector<uint8_t*> planeRows = PlaneRows(encoded.data(), page);
    const size_t length = g.ham ? size_t(HostStride(8, g.width)) : size_t(page.info.stride);
    for (VectorPath path : VECTOR_PATHS) {
        if (!VectorPathRuns(path)) continue;
        ExactBuffer output(length);
        PlanesToPixelsOn(path, &page.info, output.data(), int32_t(length), planeRows.data());
        for (int32_t x = 0; x < g.width; ++x) {
            Require(PackedPixel(output.data(), x, g.planes) == ReferencePixel(page, planeRows.data(), x),
                    "PlanesToPixels gives another pixel");
        }
        if (g.ham && path == FastestVectorPath()) ExpandHam(page, output, g, in, n);
    }
}

void FuzzDecompression(const Geometry& g, const uint8_t* in, size_t n) {
    RowPage page(g);
    ExactBuffer encoded(size_t(page.info.encodedRowBytes));
    CheckDecode(in, n, encoded.size, encoded);
    CheckUnpackFromFile(page, in, n);
    size_t consumed = 0;
    if (DecodeByteRun1(in, n, encoded.data(), encoded.size, &consumed) == 1) {
        CheckPixels(page, encoded, g, in, n);
    }
}

// Compressed rows decompress to themselves and never use the header 0x80.
void FuzzCompression(const uint8_t* row, size_t n) {
    ExactBuffer packed(ByteRun1Bound(n));
    const size_t written = EncodeByteRun1(row, n, packed.data());
    Require(written <= packed.size, "compression beyond its bound");
    for (size_t p = 0; p < written;) {
        const int h = int8_t(packed.data()[p]);
        Require(h != -128, "compression wrote the header 0x80");
        p += h >= 0 ? size_t(h) + 2 : 2;
    }
    ExactBuffer back(n);
    size_t consumed = 0;
    Require(DecodeByteRun1(packed.data(), written, back.data(), n, &consumed) == 1 &&
                consumed == written && std::memcmp(back.data(), row, n) == 0,
            "a compressed row does not decompress to itself");
    const std::string path = fuzz::ScratchPath("packed.bin");
    const int32_t handle = KernelOpen(path.c_str(), CREATE_FILE, KERNEL_PERMISSION_WRITE);
    Require(handle >= 0, "cannot create the packed row file");
    Require(PackByteRun1Row(handle, row, int32_t(n)) == 1, "PackByteRun1Row fails");
    KernelClose(handle);
    const fuzz::Bytes wanted(packed.data(), packed.data() + written);
    Require(fuzz::ReadFile(path) == wanted,
            "PackByteRun1Row writes other bytes than EncodeByteRun1 makes");
}

// A host row spread over bit-planes and gathered again keeps every pixel, on every vector path.
void FuzzPlanes(const Geometry& g, const uint8_t* in, size_t n) {
    const int32_t bits = g.planes % 9 == 0 ? 24 : g.planes % 9;
    Geometry planar = g;
    planar.planes = bits;
    planar.masking = false;
    planar.ham = false;
    RowPage page(planar);
    ExactBuffer hostRow(size_t(page.info.stride));
    for (size_t i = 0; i < hostRow.size && n > 0; ++i) hostRow.data()[i] = in[i % n];
    for (VectorPath path : VECTOR_PATHS) {
        if (!VectorPathRuns(path)) continue;
        ExactBuffer encoded(size_t(page.info.encodedRowBytes));
        std::vector<uint8_t*> planeRows = PlaneRows(encoded.data(), page);
        PixelsToPlanesOn(path, &page.info, hostRow.data(), page.info.stride, planeRows.data());
        ExactBuffer back(size_t(page.info.stride));
        PlanesToPixelsOn(path, &page.info, back.data(), page.info.stride, planeRows.data());
        for (int32_t x = 0; x < g.width; ++x) {
            Require(PackedPixel(back.data(), x, bits) == PackedPixel(hostRow.data(), x, bits),
                    "a pixel changes on its way through the bit-planes");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t HEAD = 4;
    if (size < HEAD) return 0;
    const Geometry g = GeometryFrom(data);
    FuzzDecompression(g, data + HEAD, size - HEAD);
    FuzzCompression(data + HEAD, size - HEAD);
    FuzzPlanes(g, data + HEAD, size - HEAD);
    return 0;
}
