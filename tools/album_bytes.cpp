#define _FILE_OFFSET_BITS 64
#include "tools/album_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "tools/system_error.h"
#include "tools/tool_errors.h"

namespace tool {

namespace {

constexpr size_t COPY_BLOCK_BYTES = 1 << 20;

}  // namespace

std::array<uint8_t, CAT_HEADER_BYTES> CatHeader(uint32_t size) {
    return {'C', 'A', 'T', ' ', static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
            static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size), 'I', 'L', 'B', 'M'};
}

void WriteAlbumOfOnePage(int fd, std::FILE* stream, const std::string& name) {
    struct stat facts {};
    if (fstat(fd, &facts) != 0) throw Failure(SystemFailure(name + ": cannot examine it"));
    const auto length = static_cast<uint64_t>(facts.st_size);
    const uint64_t size = 4 + length + (length & 1);
    if (size > UINT32_MAX) throw Failure(name + ": too large to be a page of a multi-page file");
    const auto header = CatHeader(static_cast<uint32_t>(size));
    bool written = std::fwrite(header.data(), 1, header.size(), stream) == header.size();
    std::vector<uint8_t> block(COPY_BLOCK_BYTES);
    for (uint64_t done = 0; written && done < length;) {
        const ssize_t got = pread(fd, block.data(), block.size(), static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) throw Failure(SystemFailure(name + ": cannot read it"));
        written = std::fwrite(block.data(), 1, static_cast<size_t>(got), stream) ==
                  static_cast<size_t>(got);
        done += static_cast<uint64_t>(got);
    }
    if (written && (length & 1) != 0) written = std::fputc(0, stream) == 0;
    if (!written) throw Failure(SystemFailure(name + ": cannot write the new multi-page file"));
}

}  // namespace tool
