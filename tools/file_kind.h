// Which kind of file a name or its first bytes stand for.
#pragma once

#include <string>

namespace tool {

enum class FileKind { Unknown, Ilbm, Png, Ppm, Pgm, Pam };

FileKind KindByExtension(const std::string& path);
// By extension, or for an unknown extension by the file's first bytes.
FileKind KindOfInput(const std::string& path);
const char* KindName(FileKind kind);

}  // namespace tool
