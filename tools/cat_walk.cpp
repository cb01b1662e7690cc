// 64-bit offsets everywhere, as for the kernel's own file calls.
#define _FILE_OFFSET_BITS 64
#include "tools/cat_walk.h"

#include <unistd.h>

#include <cstring>
#include <optional>

namespace tool {

namespace {

constexpr int64_t CAT_HEADER_BYTES = 12;
constexpr int64_t MEMBER_HEADER_BYTES = 12;
constexpr int64_t WHOLE_FILE = 0;

struct Walk {
    int32_t pagesFound = 0;
    int64_t lastPageStart = -1;
    std::optional<int64_t> pageStart;  // of the page looked for
    bool damaged = false;
};

uint32_t BigEndian32(const unsigned char* bytes) {
    return uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 | uint32_t{bytes[2]} << 8 |
           bytes[3];
}

bool ReadAt(int fd, int64_t offset, unsigned char* bytes, size_t count) {
    return pread(fd, bytes, count, static_cast<off_t>(offset)) == static_cast<ssize_t>(count);
}

// Every member from offset 12 to the end; stops at page wanted.
Walk WalkPages(int fd, int64_t length, int32_t wanted) {
    Walk walk;
    int64_t position = CAT_HEADER_BYTES;
    unsigned char header[MEMBER_HEADER_BYTES];
    while (position < length) {
        if (position + MEMBER_HEADER_BYTES > length || !ReadAt(fd, position, header, sizeof header)) {
            walk.damaged = true;
            return walk;
        }
        const int64_t size = BigEndian32(header + 4);
        if (std::memcmp(header, "FORM", 4) == 0 && std::memcmp(header + 8, "ILBM", 4) == 0) {
            ++walk.pagesFound;
            walk.lastPageStart = position;
            if (walk.pagesFound == wanted) {
                walk.pageStart = position;
                return walk;
            }
        }
        position += 8 + size + (size & 1);
    }
    walk.damaged = position != length;
    return walk;
}

}  // namespace

int64_t EditStart(int fd, int64_t length, PageEdit edit, int32_t page) {
    unsigned char head[4];
    if (length < CAT_HEADER_BYTES || !ReadAt(fd, 0, head, sizeof head) ||
        std::memcmp(head, "CAT ", 4) != 0) {
        return WHOLE_FILE;
    }
    if (edit == PageEdit::Append) return length;
    const Walk walk = WalkPages(fd, length, page < 1 ? 1 : page);
    if (walk.pageStart) return *walk.pageStart;
    if (walk.damaged) return WHOLE_FILE;
    // Beyond the last page: an insert appends, a replacement takes the last page, a
    // delete is refused.
    if (edit == PageEdit::Replace && walk.lastPageStart >= 0) return walk.lastPageStart;
    return length;
}

}  // namespace tool
