// A single-image file kept whole as the first page of a new multi-page file.
#pragma once

#include <cstdio>
#include <string>

namespace tool {

// The container header and every byte of the file open as fd (read from offset 0), with
// a pad byte when its length is odd, into stream. Throws Failure, naming name.
void WriteAlbumOfOnePage(int fd, std::FILE* stream, const std::string& name);

}  // namespace tool
