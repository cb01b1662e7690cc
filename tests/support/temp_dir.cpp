/*
 * Creates uniquely named folders and reads and writes whole files as raw bytes. A TempDir claims
 * its folder through MakeUniqueDir on construction and deletes the tree on destruction, so paths
 * taken from it are good only during its lifetime.
 */
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace test {

std::string MakeUniqueDir(const std::filesystem::path& base, const std::string& prefix) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Two 32-bit numbers as 8 hex digits each, plus the terminator.
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%08x%08x", unsigned(random()), unsigned(random()));
        const std::filesystem::path path = base / (prefix + suffix);
        std::error_code error;
        // Creating the folder is what claims the name: another process's folder is
        // never reused.
        if (std::filesystem::create_directory(path, error)) {
            std::filesystem::permissions(path, std::filesystem::perms::owner_all, error);
            return path.string();
        }
        // No error means the name was already taken, so another suffix is tried; a real error
        // would only repeat.
        if (error) break;
    }
    throw std::runtime_error("cannot create a temporary folder in " + base.string());
}

TempDir::TempDir() : path_(MakeUniqueDir(std::filesystem::temp_directory_path(), "ilbm-test-")) {}

TempDir::~TempDir() {
    // The overload with an error code does not report failures by throwing, which would end the
    // program from a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string file = File(name);
    WriteWholeFile(file, bytes);
    return file;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    // A file that cannot be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::string SamplePath(const std::string& name) { return std::string(ILBM_SAMPLES_DIR) + "/" + name; }

}  // namespace test
