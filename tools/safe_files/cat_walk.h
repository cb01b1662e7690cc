// The member headers of a multi-page (CAT) file, walked by the module's own CAT walk, to find
// where an edit begins to change the file.
#pragma once

#include <cstdint>

#include "ilbm/structure/cat_members.h"

namespace tool {

enum class PageEdit { Append, Insert, Replace, Delete };

// The offset from which the module's edit of page (from 1, numbered by pageForms as the
// module numbers pages) may change the file: the
// module also rewrites the container's size field (bytes 4 to 7) and may lengthen the
// file, but leaves every byte before this offset as it is. The file's length when the
// edit only adds at the end; 0 when the file is no multi-page file or its walk finds
// damage, so that the whole file is kept.
int64_t EditStart(int fd, int64_t length, PageEdit edit, int32_t page, PageFormTest pageForms);

}  // namespace tool
