// Wraps a whole file as the first member of an IFF CAT container: a size check, the header, a
// block-by-block copy and a pad byte. A failed write ends the copy and is reported once, after the
// loop.
#define _FILE_OFFSET_BITS 64
#include "tools/convert/album_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "ilbm/structure/iff_chunks.h"
#include "ilbm/structure/ilbm_records.h"
#include "tools/common/system_error.h"
#include "tools/common/tool_errors.h"

namespace tool {

namespace {

constexpr size_t COPY_BLOCK_BYTES = 1 << 20;

}  // namespace

void WriteAlbumOfOnePage(int fd, std::FILE* stream, const std::string& name) {
    struct stat facts {};
    if (fstat(fd, &facts) != 0) throw Failure(SystemFailure(name + ": cannot examine it"));
    const auto length = static_cast<uint64_t>(facts.st_size);
    // IFF data is padded to an even length, so a 101-byte file adds 102 bytes here. The sum is
    // kept in 64 bits so that it can be compared with the header's 32-bit limit before it is
    // narrowed.
    const uint64_t size = CONTAINER_TYPE_BYTES + length + (length & 1);
    if (size > UINT32_MAX) throw Failure(name + ": too large to be a page of a multi-page file");
    uint8_t header[CONTAINER_HEADER_BYTES];
    EncodeContainerHeader(ID_CAT, static_cast<uint32_t>(size), ID_ILBM, header);
    bool written = std::fwrite(header, 1, sizeof header, stream) == sizeof header;
    std::vector<uint8_t> block(COPY_BLOCK_BYTES);
    for (uint64_t done = 0; written && done < length;) {
        // The offset is explicit, so the descriptor's own position neither matters nor moves; a
        // short read just advances done by what came.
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
