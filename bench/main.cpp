// The benchmark program: every benchmark, each with a memcpy of its bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/registry.h"

namespace bench {
namespace {

class AlignedBytes {
public:
    explicit AlignedBytes(size_t count)
        : bytes_(static_cast<uint8_t*>(std::aligned_alloc(64, (count + 63) / 64 * 64 + 64))) {}
    ~AlignedBytes() { std::free(bytes_); }
    AlignedBytes(const AlignedBytes&) = delete;
    AlignedBytes& operator=(const AlignedBytes&) = delete;
    uint8_t* data() const { return bytes_; }

private:
    uint8_t* bytes_;
};

}  // namespace

void MemcpyBaselines::Need(size_t bytes) {
    if (!registered_.insert(bytes).second) return;
    benchmark::RegisterBenchmark(("Memcpy/bytes:" + std::to_string(bytes)).c_str(),
                                 [bytes](benchmark::State& state) {
                                     // Cache-line aligned: some string instructions slow
                                     // down badly on misaligned targets, a poor baseline.
                                     AlignedBytes from(bytes), to(bytes);
                                     std::memset(from.data(), 1, bytes);
                                     std::memset(to.data(), 0, bytes);
                                     for (auto _ : state) {
                                         std::memcpy(to.data(), from.data(), bytes);
                                         benchmark::DoNotOptimize(to.data());
                                         benchmark::ClobberMemory();
                                     }
                                     state.counters["bytes"] = double(bytes);
                                     state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
                                 });
}

}  // namespace bench

namespace {

// Files go to memory-backed storage, so the benchmarks measure the module and
// the system calls, not a disk.
std::string MakeFolder() {
    const char* base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/ilbm-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return "";
    return pattern;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const bench::BenchFolder folder{MakeFolder()};
    if (folder.path.empty()) return 1;
    bench::MemcpyBaselines baselines;
    bench::RegisterPlaneConversion(baselines);
    bench::RegisterByteRun1(baselines, folder);
    bench::RegisterPages(baselines, folder);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(folder.path, ignored);
    return 0;
}
