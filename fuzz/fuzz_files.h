// Files for the fuzz targets: a scratch folder of this process in memory, whole
// files written and read back, and the check that makes libFuzzer record a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// A path in this process's scratch folder, made in $ILBM_FUZZ_SCRATCH or else in
// /dev/shm where it exists (the many small writes stay off the disk); the folder
// goes when the process ends normally.
std::string ScratchPath(const std::string& name);

void WriteFile(const std::string& path, const uint8_t* data, size_t size);
inline void WriteFile(const std::string& path, const Bytes& bytes) {
    WriteFile(path, bytes.data(), bytes.size());
}
Bytes ReadFile(const std::string& path);

// A broken property: names it on stderr and aborts, which libFuzzer records as a crash.
[[noreturn]] void Fail(const char* what);
inline void Require(bool holds, const char* what) {
    if (!holds) Fail(what);
}

}  // namespace fuzz
