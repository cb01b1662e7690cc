// ByteRun1 on one 8-plane row of 4096 pixels (4096 bytes): flat, photo-like
// and noisy, and the differing rows of a photo-like page. Encode and Decode are
// the pure coders; Pack and Unpack add the file: a write per row, or a
// read-ahead and a seek back per row.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rows.h"
#include "bench/registry.h"
#include "frame/protocol/format_info.h"
#include "host/kernel.h"
#include "ilbm/read/read_messages.h"
#include "ilbm/read/read_state.h"
#include "ilbm/write/write_messages.h"
#include "ilbm/write/write_state.h"

namespace bench {
namespace {

constexpr int32_t ROWS_PER_FILE = 256;
constexpr int PLANES = 8;

struct CodedRow {
    std::string name;
    FormatInfo info{};
    Bytes row;      // the file row before compression
    Bytes encoded;  // each plane row compressed by itself, as a page holds it
    Bytes output;
    std::string path;
};

size_t PlaneBytes(const CodedRow& c) { return size_t(c.info.planeRowBytes); }

std::shared_ptr<CodedRow> MakeRow(const std::string& name, Bytes row, const BenchFolder& folder) {
    auto c = std::make_shared<CodedRow>();
    c->name = name;
    c->info.width = ROW_PIXELS;
    c->info.bitsPerPixel = PLANES;
    c->info.planeRowBytes = int32_t(PlaneRowBytes(ROW_PIXELS));
    c->info.encodedRowBytes = c->info.planeRowBytes * PLANES;
    c->info.stride = int32_t(HostStride(PLANES, ROW_PIXELS));
    c->row = std::move(row);
    Bytes packed(ByteRun1Bound(PlaneBytes(*c)));
    for (int k = 0; k < PLANES; ++k) {
        const size_t n = EncodeByteRun1(c->row.data() + size_t(k) * PlaneBytes(*c), PlaneBytes(*c), packed.data());
        c->encoded.insert(c->encoded.end(), packed.begin(), packed.begin() + long(n));
    }
    c->output.resize(ByteRun1Bound(c->row.size()) * 2);
    c->path = folder.path + "/" + name + ".body";
    return c;
}

void Finish(benchmark::State& state, const CodedRow& c) {
    state.counters["bytes"] = double(c.row.size());
    state.counters["compressed"] = double(c.encoded.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.row.size()));
}

void EncodeRow(benchmark::State& state, const std::shared_ptr<CodedRow>& c) {
    for (auto _ : state) {
        size_t written = 0;
        for (int k = 0; k < PLANES; ++k) {
            written += EncodeByteRun1(c->row.data() + size_t(k) * PlaneBytes(*c), PlaneBytes(*c),
                                      c->output.data() + written);
        }
        benchmark::DoNotOptimize(written);
        benchmark::ClobberMemory();
    }
    Finish(state, *c);
}

void DecodeRow(benchmark::State& state, const std::shared_ptr<CodedRow>& c) {
    for (auto _ : state) {
        size_t consumed = 0;
        benchmark::DoNotOptimize(
            DecodeByteRun1(c->encoded.data(), c->encoded.size(), c->output.data(), c->row.size(), &consumed));
        benchmark::ClobberMemory();
    }
    Finish(state, *c);
}

// Rows that differ, as a page's rows do: the branches of the decoder cannot
// learn one row's groups by heart.
struct CodedPage {
    std::vector<std::shared_ptr<CodedRow>> rows;
};

void DecodePageRows(benchmark::State& state, const std::shared_ptr<CodedPage>& page) {
    size_t next = 0;
    for (auto _ : state) {
        CodedRow& c = *page->rows[next];
        next = next + 1 == page->rows.size() ? 0 : next + 1;
        size_t consumed = 0;
        benchmark::DoNotOptimize(
            DecodeByteRun1(c.encoded.data(), c.encoded.size(), c.output.data(), c.row.size(), &consumed));
        benchmark::ClobberMemory();
    }
    Finish(state, *page->rows[0]);
}

int32_t OpenForWriting(const std::string& path) {
    return KernelOpen(path.c_str(), KERNEL_OPEN_READ_WRITE | KERNEL_OPEN_CREATE | KERNEL_OPEN_TRUNCATE |
                                        KERNEL_OPEN_BINARY, KERNEL_PERMISSION_WRITE);
}

// Starts the file over every ROWS_PER_FILE rows, outside the timing.
void Rewind(benchmark::State& state, int32_t handle, int32_t& rows) {
    if (++rows < ROWS_PER_FILE) return;
    state.PauseTiming();
    KernelSeek(handle, 0, KERNEL_SEEK_START);
    rows = 0;
    state.ResumeTiming();
}

void PackRow(benchmark::State& state, const std::shared_ptr<CodedRow>& c) {
    const int32_t handle = OpenForWriting(c->path);
    if (handle < 0) return state.SkipWithError("cannot create the file");
    int32_t rows = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PackByteRun1Row(handle, c->row.data(), int32_t(c->row.size())));
        Rewind(state, handle, rows);
    }
    KernelClose(handle);
    Finish(state, *c);
}

void UnpackRow(benchmark::State& state, const std::shared_ptr<CodedRow>& c) {
    const int32_t handle = OpenForWriting(c->path);
    if (handle < 0) return state.SkipWithError("cannot create the file");
    for (int32_t row = 0; row < ROWS_PER_FILE; ++row) {
        KernelWrite(handle, c->encoded.data(), uint32_t(c->encoded.size()));
    }
    KernelSeek(handle, 0, KERNEL_SEEK_START);
    int32_t rows = 0;
    for (auto _ : state) {
        if (UnpackByteRun1Row(&c->info, handle, c->output.data(), int32_t(c->row.size())) != 1) {
            state.SkipWithError("a row did not decompress");
            break;
        }
        Rewind(state, handle, rows);
    }
    KernelClose(handle);
    Finish(state, *c);
}

}  // namespace

void RegisterByteRun1(MemcpyBaselines& baselines, const BenchFolder& folder) {
    const size_t bytes = size_t(PlaneRowBytes(ROW_PIXELS)) * PLANES;
    const PhotoPicture photo(ROW_PIXELS, 1);
    const std::shared_ptr<CodedRow> rows[] = {
        MakeRow("flat", Bytes(bytes, 0), folder),
        MakeRow("photo", EightPlaneRows(photo.Row(0, 1)), folder),
        MakeRow("noisy", NoiseBytes(bytes, 7), folder),
    };
    for (const auto& c : rows) {
        const std::string suffix = "/" + c->name;
        benchmark::RegisterBenchmark(("EncodeByteRun1" + suffix).c_str(), EncodeRow, c);
        benchmark::RegisterBenchmark(("PackByteRun1Row" + suffix).c_str(), PackRow, c);
        benchmark::RegisterBenchmark(("DecodeByteRun1" + suffix).c_str(), DecodeRow, c);
        benchmark::RegisterBenchmark(("UnpackByteRun1Row" + suffix).c_str(), UnpackRow, c);
    }
    // Every 16th row of a page, so that neighbouring rows differ too.
    constexpr int32_t PAGE_ROWS = 64;
    const PhotoPicture page(ROW_PIXELS, PAGE_ROWS * 16);
    auto pageRows = std::make_shared<CodedPage>();
    for (int32_t y = 0; y < PAGE_ROWS; ++y) {
        pageRows->rows.push_back(MakeRow("photo-page", EightPlaneRows(page.Row(y * 16, 1)), folder));
    }
    benchmark::RegisterBenchmark("DecodeByteRun1/photo-page", DecodePageRows, pageRows);
    baselines.Need(bytes);
}

}  // namespace bench
