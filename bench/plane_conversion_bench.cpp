// PlanesToPixels and PixelsToPlanes on one row of 4096 pixels at every depth
// from 1 to 32 planes, and HAM6/HAM8 expansion of such a row.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rows.h"
#include "bench/registry.h"
#include "frame/protocol/format_info.h"
#include "ilbm/read/read_messages.h"
#include "ilbm/read/read_state.h"
#include "tests/support/page_fixture.h"
#include "ilbm/write/write_messages.h"
#include "ilbm/write/write_state.h"

namespace bench {
namespace {

constexpr int PLANE_COUNTS[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

// One row of a page of the given depth: its plane rows and its host row.
struct PlaneRow : test::PageFixture {
    Bytes planes;
    Bytes host;
    std::vector<uint8_t*> planeRows;

    explicit PlaneRow(int bits) : PageFixture({.width = ROW_PIXELS, .planes = bits}) {
        planes = NoiseBytes(size_t(info.encodedRowBytes), uint32_t(bits));
        host = NoiseBytes(size_t(info.stride), uint32_t(bits) + 100);
        for (int k = 0; k < bits; ++k) planeRows.push_back(planes.data() + k * info.planeRowBytes);
    }
};

void Finish(benchmark::State& state, size_t bytes) {
    state.counters["bytes"] = double(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void PlanesToPixelsRow(benchmark::State& state, const std::shared_ptr<PlaneRow>& row) {
    for (auto _ : state) {
        PlanesToPixels(&row->info, row->host.data(), row->info.stride, row->planeRows.data());
        benchmark::DoNotOptimize(row->host.data());
        benchmark::ClobberMemory();
    }
    Finish(state, size_t(row->info.stride));
}

// The plane rows are not cleared between iterations: the function's time alone.
void PixelsToPlanesRow(benchmark::State& state, const std::shared_ptr<PlaneRow>& row) {
    for (auto _ : state) {
        PixelsToPlanes(&row->info, row->host.data(), row->info.stride, row->planeRows.data());
        benchmark::DoNotOptimize(row->planes.data());
        benchmark::ClobberMemory();
    }
    Finish(state, size_t(row->info.stride));
}

// A HAM row of noise codes, expanded into 3-byte pixels through the pixel
// pointers as the row reading does; the base colours are noise too.
struct HamRow : test::PageFixture {
    Bytes codes;
    Bytes palette;
    Bytes pixels;
    std::vector<uint8_t*> pixelPointers;

    explicit HamRow(int planes) : PageFixture({.width = ROW_PIXELS, .planes = planes, .ham = true}) {
        codes = NoiseBytes(size_t(HostStride(planes, ROW_PIXELS)), uint32_t(planes) + 200);
        palette = NoiseBytes(size_t(1) << (planes - 2) << 2, uint32_t(planes) + 300);
        state.hamPalette = palette.data();
        state.hamPaletteEntries = uint32_t(palette.size() / 4);
        pixels.resize(size_t(ROW_PIXELS) * 3);
        for (int32_t x = 0; x < ROW_PIXELS; ++x) pixelPointers.push_back(pixels.data() + 3 * x);
    }
};

void ExpandHamRowBench(benchmark::State& state, const std::shared_ptr<HamRow>& row) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ExpandHamRow(&row->info, row->codes.data(), row->pixelPointers.data()));
        benchmark::ClobberMemory();
    }
    Finish(state, row->pixels.size());
}

}  // namespace

void RegisterPlaneConversion(MemcpyBaselines& baselines) {
    for (int bits : PLANE_COUNTS) {
        auto row = std::make_shared<PlaneRow>(bits);
        const std::string suffix = "/planes:" + std::to_string(bits);
        benchmark::RegisterBenchmark(("PlanesToPixels" + suffix).c_str(), PlanesToPixelsRow, row);
        benchmark::RegisterBenchmark(("PixelsToPlanes" + suffix).c_str(), PixelsToPlanesRow, row);
        baselines.Need(size_t(row->info.stride));
    }
    for (int planes : {6, 8}) {
        auto row = std::make_shared<HamRow>(planes);
        benchmark::RegisterBenchmark(("ExpandHamRow/HAM" + std::to_string(planes)).c_str(), ExpandHamRowBench, row);
        baselines.Need(row->pixels.size());
    }
}

}  // namespace bench
