#include "fuzz/fuzz_files.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fuzz {

namespace {

// ILBM_FUZZ_SCRATCH names a folder to work in; a runner that sets it removes
// it afterwards, also when a finding ended the process before its destructors.
std::string ScratchBase() {
    if (const char* chosen = std::getenv("ILBM_FUZZ_SCRATCH")) return chosen;
    return std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
}

std::string MakeScratchFolder() {
    std::string pattern = ScratchBase() + "/ilbm-fuzz-" + std::to_string(getpid()) + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make the scratch folder");
    return pattern;
}

// Removed by a static destructor, so a normal exit of the fuzzer leaves nothing behind.
struct ScratchFolder {
    std::string path = MakeScratchFolder();
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace

std::string ScratchPath(const std::string& name) {
    static const ScratchFolder folder;
    return folder.path + "/" + name;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    if (!out) Fail("cannot write a scratch file");
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

}  // namespace fuzz
