// The members of a multi-page file, walked from its bytes as the reader walks
// them, for checking edits against.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "fuzz/fuzz_files.h"

namespace fuzz {

struct CatMember {
    size_t start;  // the member's first header byte
    size_t end;    // one past its last byte, pad byte included
    bool page;     // a FORM of type ILBM
};

struct CatWalk {
    std::vector<CatMember> members;
    bool tail = false;  // the walk ended 8 bytes before the end of the file
};

// The members of a "CAT " that fills the file, when every member lies wholly
// inside the file and every page holds at least its type; otherwise nothing.
// The walk ends at the end of the file or, as the reader's does, where the
// container's size field points, 8 bytes before it.
std::optional<CatWalk> WholeCatMembers(const Bytes& file);

}  // namespace fuzz
