// Which kind of file a name or its first bytes stand for, from the table of image kinds
// (image_kinds.h).
#pragma once

#include <string>

namespace tool {

enum class FileKind { Unknown, Ilbm, Png, Ppm, Pgm, Pam };

FileKind KindByExtension(const std::string& path);
// By extension, or for an unknown extension by the file's first bytes.
FileKind KindOfInput(const std::string& path);
// By the file's first bytes only.
FileKind KindByContent(const std::string& path);
// A kind named on the command line: ilbm (or iff, lbm), png, ppm, pgm, pam, any case.
FileKind KindByWord(const std::string& word);
const char* KindName(FileKind kind);
// The usual extension of a kind, with its dot: ".iff", ".png", ...
const char* KindExtension(FileKind kind);
// Every extension known, e.g. ".iff .ilbm .lbm .png ...", for messages.
std::string KnownExtensions();

}  // namespace tool
