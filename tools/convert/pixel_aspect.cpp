// 64-bit offsets everywhere, as for the kernel's own file calls.
#define _FILE_OFFSET_BITS 64
#include "tools/convert/pixel_aspect.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "tools/safe_files/descriptor_source.h"

namespace tool {

namespace {

// Where the page's FORM header starts, or -1.
int64_t PageStart(ByteSource& source, int64_t length, int32_t page, PageFormTest pageForms) {
    // A single-image file starts with its FORM, so no search is needed.
    if (page == 0) return 0;
    const CatPageSearch search = FindCatPage(source, length, page, pageForms);
    const bool walked = search.end == CatWalkEnd::found || search.end == CatWalkEnd::membersEnd ||
                        search.end == CatWalkEnd::fileEnd;
    // After a completed walk pageStart is passed on as it is; any other end of the search becomes
    // -1, on which WriteAspect gives up before writing.
    return walked ? search.pageStart : -1;
}

bool WriteAspect(int fd, int32_t page, PageFormTest pageForms, PixelAspect aspect) {
    struct stat facts {};
    if (fstat(fd, &facts) != 0) return false;
    DescriptorSource source(fd);
    const int64_t start = PageStart(source, static_cast<int64_t>(facts.st_size), page, pageForms);
    if (start < 0) return false;
    const int64_t bmhd = FindFormChunk(source, start, ID_BMHD);
    if (bmhd < 0) return false;
    const uint8_t bytes[2] = {aspect.x, aspect.y};
    // The single two-byte write below covers both fields only while y directly follows x.
    static_assert(BMHD_Y_ASPECT == BMHD_X_ASPECT + 1);
    // Overwrites the bytes in place, leaving the rest of the file as it was; a short write counts
    // as failure.
    return pwrite(fd, bytes, sizeof bytes, static_cast<off_t>(bmhd + BMHD_X_ASPECT)) ==
           static_cast<ssize_t>(sizeof bytes);
}

}  // namespace

bool MarkPixelAspect(const std::string& path, int32_t page, PageFormTest pageForms,
                     PixelAspect aspect) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = WriteAspect(fd, page, pageForms, aspect);
    // close stands first so that it runs even when the write failed; either failure makes the
    // answer false.
    return close(fd) == 0 && written;
}

}  // namespace tool
