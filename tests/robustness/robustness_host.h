// What the robustness tests share: a scratch folder in memory for large files,
// kernel calls counted by the fault-injecting kernel, and a host that loads a
// page into a digest of everything fltLoad handed over.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_records.h"
#include "tests/support/info_request.h"

namespace test {

// A private folder under /dev/shm (or the temporary folder where there is none),
// removed with everything in it.
class MemoryDir {
public:
    MemoryDir();
    ~MemoryDir();
    MemoryDir(const MemoryDir&) = delete;
    MemoryDir& operator=(const MemoryDir&) = delete;

    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Kernel reads and seeks since the counter was made.
class KernelWork {
public:
    KernelWork();
    uint64_t ReadsAndSeeks() const;
};

// What a load handed over: its answer, the rows it delivered, the palette.
struct PageDigest {
    int32_t answer = 0;
    int32_t rowsDelivered = 0;
    uint64_t rowsHash = 0xcbf29ce484222325;  // of the bytes of every row, stride bytes each
    std::vector<uint8_t> firstRow;
    std::vector<uint8_t> palette;
    bool operator==(const PageDigest&) const = default;
};

// fltLoad of a page whose rows are stride bytes long; the host ends the load
// (its callback answers 0) once it has rowsWanted rows.
PageDigest LoadDigest(const std::string& path, uint32_t pageNumber, int64_t stride,
                      int32_t rowsWanted = INT32_MAX);
// fltInfo, then fltLoad with the described stride; the answer is fltInfo's on its failure.
PageDigest DescribedLoadDigest(const std::string& path, uint32_t pageNumber);

}  // namespace test
