// 64-bit offsets everywhere, as for the kernel's own file calls.
#define _FILE_OFFSET_BITS 64
#include "tools/safe_files/cat_walk.h"

#include "tools/safe_files/descriptor_source.h"

namespace tool {

namespace {

constexpr int64_t WHOLE_FILE = 0;

bool OpensWithCat(ByteSource& source, int64_t length) {
    uint8_t head[CONTAINER_HEADER_BYTES];
    if (length < CAT_HEADER_BYTES ||
        source.ReadAt(0, head, CONTAINER_HEADER_BYTES) != CONTAINER_HEADER_BYTES) {
        return false;
    }
    return DecodeContainerHeader(head).id == ID_CAT;
}

}  // namespace

int64_t EditStart(int fd, int64_t length, PageEdit edit, int32_t page, PageFormTest pageForms) {
    DescriptorSource source(fd);
    if (!OpensWithCat(source, length)) return WHOLE_FILE;
    if (edit == PageEdit::Append) return length;
    const CatPageSearch search = FindCatPage(source, length, page < 1 ? 1 : page, pageForms);
    if (search.end == CatWalkEnd::found) return search.pageStart;
    // Members that end anywhere but where the module's walk ends are damage.
    const bool sound = search.end == CatWalkEnd::membersEnd ||
                       (search.end == CatWalkEnd::fileEnd && search.stoppedAt == length);
    if (!sound) return WHOLE_FILE;
    // Beyond the last page: an insert appends, a replacement takes the last page, a
    // delete is refused.
    if (edit == PageEdit::Replace && search.pageStart >= 0) return search.pageStart;
    return length;
}

}  // namespace tool
