// Gathers what a journal is matched against: facts the file system keeps about an inode, and a
// checksum sampled from the bytes before a given offset. IdentityOf flags the facts it could not
// get and leaves them at their defaults, so identities still compare field by field.
// UntouchedChecksum carries one running checksum through ChecksumAt, so changing the ranges or
// their order would make stored checksums stop matching.
#define _FILE_OFFSET_BITS 64
#include "tools/safe_files/file_identity.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "tools/common/system_error.h"
#include "tools/common/tool_errors.h"
#include "tools/safe_files/crc32c.h"

namespace tool {

namespace {

constexpr uint64_t SIZE_FIELD_END = 8;
constexpr uint64_t PIECE_BYTES = 4096;
constexpr uint64_t PIECES = 16;

bool ChecksumAt(int fd, uint64_t offset, uint64_t count, uint32_t& checksum) {
    unsigned char bytes[PIECE_BYTES];
    while (count > 0) {
        const ssize_t got = pread(fd, bytes, std::min(count, PIECE_BYTES), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        checksum = Crc32c(checksum, bytes, static_cast<size_t>(got));
        offset += static_cast<uint64_t>(got);
        count -= static_cast<uint64_t>(got);
    }
    return true;
}

}  // namespace

FileIdentity IdentityOf(int fd, const char* path) {
    struct statx facts {};
    if (statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &facts) != 0) {
        throw Failure(SystemFailure(std::string(path) + ": cannot examine it"));
    }
    FileIdentity identity;
    // The major number fills the upper 32 bits: major 8, minor 1 gives 0x800000001.
    identity.device = uint64_t{facts.stx_dev_major} << 32 | facts.stx_dev_minor;
    identity.inode = facts.stx_ino;
    identity.birthKnown = (facts.stx_mask & STATX_BTIME) != 0;
    if (identity.birthKnown) {
        identity.birthSeconds = facts.stx_btime.tv_sec;
        identity.birthNanoseconds = facts.stx_btime.tv_nsec;
    }
    int generation = 0;
    identity.generationKnown = ioctl(fd, FS_IOC_GETVERSION, &generation) == 0;
    if (identity.generationKnown) identity.generation = static_cast<uint32_t>(generation);
    return identity;
}

bool UntouchedChecksum(int fd, uint64_t end, uint32_t& checksum) {
    checksum = 0;
    if (!ChecksumAt(fd, 0, std::min<uint64_t>(end, 4), checksum)) return false;
    if (end <= SIZE_FIELD_END) return true;
    const uint64_t span = end - SIZE_FIELD_END;
    if (span <= PIECE_BYTES * PIECES) return ChecksumAt(fd, SIZE_FIELD_END, span, checksum);
    // The first and the last piece, and the others evenly between.
    const uint64_t step = (span - PIECE_BYTES) / (PIECES - 1);
    // With end at 100008, span is 100000 and step is 95904 / 15 = 6393, rounded down. Pieces start
    // at 8, 6401 and so on up to 95903, and the last stops at 99999, 9 bytes short of end.
    for (uint64_t piece = 0; piece < PIECES; ++piece) {
        if (!ChecksumAt(fd, SIZE_FIELD_END + piece * step, PIECE_BYTES, checksum)) return false;
    }
    return true;
}

}  // namespace tool
