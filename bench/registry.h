// What each benchmark file registers, and the memcpy baselines they ask for.
#pragma once

#include <cstddef>
#include <set>
#include <string>

namespace bench {

// A benchmark of n bytes is paired by bench/run with "Memcpy/bytes:n" of the
// same run; each size is registered once.
class MemcpyBaselines {
public:
    void Need(size_t bytes);

private:
    std::set<size_t> registered_;
};

// The folder in memory-backed storage that the file benchmarks use.
struct BenchFolder {
    std::string path;
};

void RegisterPlaneConversion(MemcpyBaselines& baselines);
void RegisterByteRun1(MemcpyBaselines& baselines, const BenchFolder& folder);
void RegisterPages(MemcpyBaselines& baselines, const BenchFolder& folder);

}  // namespace bench
