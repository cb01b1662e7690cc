// The chunk structure of an IFF file, read by the tool through the shared structure
// reader: for refusals in words, for reading files whose container size disagrees
// with the file, for a page's aspect and text, and for `ilbm info --chunks`.
#pragma once

#include <string>

#include "ilbm/structure/iff_tree.h"

namespace tool {

// Reads path's structure; throws Failure when the file cannot be read.
IffStructure ReadIffStructure(const std::string& path);

// id as text: printable as it is, other bytes as hex.
std::string ShownId(const std::string& id);

}  // namespace tool
