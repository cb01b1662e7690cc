// `ilbm info --chunks`: every chunk of every member with its offset and size, for
// people who repair files.
#pragma once

#include <string>

#include "tools/module_host/iff_structure.h"

namespace tool {

std::string ChunkListingText(const std::string& name, const IffStructure& structure);
std::string ChunkListingJson(const std::string& name, const IffStructure& structure);

}  // namespace tool
