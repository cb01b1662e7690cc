#include "tools/safe_files/temp_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "tools/common/tool_errors.h"
#include "tools/safe_files/interruption.h"
#include "tools/safe_files/leftovers.h"

namespace tool {

namespace {

constexpr size_t COPY_BLOCK_BYTES = 1 << 20;
constexpr int ATTEMPTS = 3;

std::string TempFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

}  // namespace

TempFile::TempFile(const std::string& suffix) {
    RemoveLeftoverSpools(TempFolder());
    const std::string pattern = TempFolder() + "/ilbm-XXXXXX" + suffix;
    // Held as soon as it is made; one taken meanwhile for a leftover is made again.
    const MakingTemporary making;
    for (int attempt = 0; !hold_ || !hold_->Valid(); ++attempt) {
        // One that was not held may be another command's by now.
        if (!path_.empty()) ForgetTemporary(path_);
        if (attempt == ATTEMPTS) throw Failure("cannot make a temporary file in " + TempFolder());
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int descriptor = mkstemps(name.data(), static_cast<int>(suffix.size()));
        if (descriptor < 0) {
            throw Failure("cannot make a temporary file in " + TempFolder() + ": " +
                          std::strerror(errno));
        }
        close(descriptor);
        // Registered at once, so that a signal from here on removes it.
        path_ = name.data();
        RegisterTemporary(path_);
        hold_ = std::make_unique<TemporaryHold>(path_, false);
    }
}

TempFile::~TempFile() {
    unlink(path_.c_str());
    ForgetTemporary(path_);
}

void CopyBytes(std::FILE* from, std::FILE* to, std::optional<uint64_t> count,
               const std::string& what) {
    std::vector<char> block(COPY_BLOCK_BYTES);
    uint64_t left = count.value_or(UINT64_MAX);
    while (left > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
        const size_t got = std::fread(block.data(), 1, want, from);
        if (got > 0 && std::fwrite(block.data(), 1, got, to) != got) {
            throw Failure(what + ": cannot write: " + std::strerror(errno));
        }
        left -= got;
        if (got < want) break;
    }
    if (std::ferror(from) != 0 || (count && left != 0)) {
        throw Failure(what + ": cannot read: " + std::strerror(errno));
    }
    if (std::fflush(to) != 0) throw Failure(what + ": cannot write: " + std::strerror(errno));
}

void CopyStreamToFile(std::FILE* stream, const std::string& path, const std::string& what) {
    const UniqueFile file(std::fopen(path.c_str(), "wb"));
    if (!file) throw Failure(what + ": cannot write " + path + ": " + std::strerror(errno));
    CopyBytes(stream, file.get(), std::nullopt, what);
}

void CopyFileToStream(const std::string& path, std::FILE* stream, const std::string& what) {
    const UniqueFile file(std::fopen(path.c_str(), "rb"));
    if (!file) throw Failure(what + ": cannot read " + path + ": " + std::strerror(errno));
    CopyBytes(file.get(), stream, std::nullopt, what);
}

}  // namespace tool
