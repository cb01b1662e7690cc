// Why the module refused a file, in words, from the file's chunk structure as the tool
// reads it; and the one kind of refusal the tool can get round: a container whose size
// field disagrees with the file only by bytes after it or by a short CAT size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/module_host/iff_structure.h"

namespace tool {

// The first thing wrong with the file or with page pageNumber (from 1; beyond the last
// page: the last), as the module would meet it; empty when the tool sees nothing wrong.
// everyPicture: pages are numbered as the picture module numbers them (PicturePages).
std::string ExplainRefusal(const IffStructure& structure, uint32_t pageNumber,
                           bool everyPicture = false);

// A copy of the file that the module reads: its first keepBytes, with the container's
// size field replaced when sizeField is set.
struct ContainerRepair {
    uint64_t keepBytes = 0;
    std::optional<uint32_t> sizeField;
    std::string ignored;  // what the copy leaves out or mends, for the warning
    std::string problem;  // what is wrong with the file, for refusing it
};

std::optional<ContainerRepair> PlanRepair(const IffStructure& structure);

// Writes the repaired copy of source into destination. Throws Failure.
void WriteRepairedCopy(const std::string& source, const ContainerRepair& repair,
                       const std::string& destination);

}  // namespace tool
