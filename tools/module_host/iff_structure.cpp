// 64-bit offsets everywhere, as for the kernel's own file calls.
#define _FILE_OFFSET_BITS 64
#include "tools/module_host/iff_structure.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/common/tool_errors.h"
#include "tools/safe_files/temp_file.h"

namespace tool {

namespace {

// A file opened with stdio, as the structure reader reads it: with positioned reads (a
// seek of the stream would cost a system call of its own), the small ones from a block
// read at once, which holds the chunk headers at a page's start.
class StreamSource final : public ByteSource {
public:
    explicit StreamSource(std::FILE* file) : file_(file) {}
    int64_t ReadAt(int64_t offset, uint8_t* bytes, int32_t count) override {
        if (offset < 0 || count < 0) return -1;
        if (count == 0) return 0;
        if (size_t(count) > BLOCK_BYTES) return ReadFile(offset, bytes, size_t(count));
        if (offset < blockStart_ || offset + count > blockStart_ + int64_t(block_.size())) {
            block_.resize(BLOCK_BYTES);
            const int64_t got = ReadFile(offset, block_.data(), BLOCK_BYTES);
            block_.resize(got > 0 ? size_t(got) : 0);
            blockStart_ = offset;
            if (got < 0) return -1;
        }
        const int64_t available = std::min<int64_t>(count, blockStart_ + int64_t(block_.size()) - offset);
        std::memcpy(bytes, block_.data() + (offset - blockStart_), size_t(available));
        return available;
    }

private:
    static constexpr size_t BLOCK_BYTES = 4096;

    [[gnu::noinline]] int64_t ReadFile(int64_t offset, uint8_t* bytes, size_t count) {
        return pread(fileno(file_), bytes, count, static_cast<off_t>(offset));
    }

    std::FILE* file_;
    std::vector<uint8_t> block_;  // the file's bytes from blockStart_ on
    int64_t blockStart_ = 0;
};

}  // namespace

IffStructure ReadIffStructure(const std::string& path) {
    const UniqueFile file(std::fopen(path.c_str(), "rb"));
    if (!file || fseeko(file.get(), 0, SEEK_END) != 0) {
        throw Failure(path + ": cannot read the file: " + std::strerror(errno));
    }
    StreamSource source(file.get());
    return ReadIffTree(source, static_cast<uint64_t>(ftello(file.get())));
}

std::string ShownId(const std::string& id) {
    if (IsChunkId(id)) return id;
    std::string shown = "bytes";
    for (const unsigned char c : id) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", c);
        shown += ' ';
        shown += hex;
    }
    return shown;
}

}  // namespace tool
