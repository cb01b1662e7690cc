// The one table of image kinds (image_kinds.cpp): for each, its names, extensions, first
// bytes, reader and writer, and what its writer holds. A new format is a row there, an
// enumerator in file_kind.h and the file of its reader and writer.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

#include "tools/images/file_kind.h"
#include "tools/images/image_reader.h"
#include "tools/images/image_writer.h"

namespace tool {

using ReaderMaker = std::unique_ptr<ImageReader> (*)(const std::string& path);
using WriterMaker = std::unique_ptr<ImageWriter> (*)(std::FILE* file, FileKind kind,
                                                     const ImageShape& shape,
                                                     const std::string& path,
                                                     const PictureNotes& notes);

inline constexpr size_t MAGIC_BYTES = 8;   // the first bytes a kind is told by
inline constexpr size_t MOST_EXTENSIONS = 3;

struct ImageKind {
    FileKind kind;
    const char* name;  // in messages: "PNG"
    const char* word;  // for --from and --to: "png"
    // With the dot, any case; the usual one first, nullptr after the last.
    const char* extensions[MOST_EXTENSIONS];
    // Whether the file's first bytes (size of them, at most MAGIC_BYTES) are this kind's.
    bool (*hasMagic)(const unsigned char* head, size_t size);
    ReaderMaker reader;  // nullptr: the module reads it
    WriterMaker writer;  // nullptr: the module writes it
    bool holdsColour;    // else grey only
    bool holdsAlpha;     // else alpha is dropped, with a warning
    bool carriesNotes;   // the page's pixel aspect and text (PictureNotes)
};

// The row of kind; the row of Unknown names no reader or writer.
const ImageKind& ImageKindOf(FileKind kind);

}  // namespace tool
