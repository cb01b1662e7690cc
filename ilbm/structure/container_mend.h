// The two ways a file's container may disagree with the file and still be read
// from a mended copy: a CAT whose size field is short of pages that end at the
// end of the file, and bytes after the container that start no chunk (old
// transfers pad files to whole blocks).
#pragma once

#include <cstdint>
#include <optional>

#include "ilbm/structure/iff_tree.h"

enum class MendKind : uint8_t { shortCatSize, bytesAfter };

struct ContainerMend {
    MendKind kind;
    uint64_t keepBytes;                // the copy holds the file's first keepBytes
    std::optional<uint32_t> sizeField;  // and this size field, when set
    uint64_t bytesOff;                 // what the size field lacks, or the bytes left out
};

// The mend that makes the module read the file, or nothing: the file needs none
// or no mend is safe.
std::optional<ContainerMend> PlanContainerMend(const IffStructure& structure);
