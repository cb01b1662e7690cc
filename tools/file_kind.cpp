/*
 * Sorts files into kinds by extension, by first bytes or by a format word, and turns a kind back
 * into an extension or a display name. One table serves both directions for extensions.
 * KindOfInput trusts a known extension and opens the file only when the extension says nothing.
 */
#include "tools/file_kind.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "ilbm/structure/refusals.h"

namespace tool {

namespace {

struct Extension {
    const char* text;
    FileKind kind;
};

// The order matters to KindExtension, which returns the first match: Ilbm gives ".iff", not
// ".ilbm" or ".lbm".
constexpr Extension EXTENSIONS[] = {
    {".iff", FileKind::Ilbm}, {".ilbm", FileKind::Ilbm}, {".lbm", FileKind::Ilbm},
    {".png", FileKind::Png},  {".ppm", FileKind::Ppm},   {".pgm", FileKind::Pgm},
    {".pam", FileKind::Pam},
};

std::string LowerExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: "a.b/file" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string extension = path.substr(dot);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

}  // namespace

// A file that cannot be opened is Unknown, not an error. Each test first checks that enough bytes
// were read, so short and empty files fall through.
FileKind KindByContent(const std::string& path) {
    unsigned char head[8] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return FileKind::Unknown;
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // Only notIff rules the kind out; a container refused for another reason still counts as ILBM.
    if (got >= 4 && ContainerRefusal(ContainerHeader{LoadBe32(head), 0, 0, 0}) != Refusal::notIff) {
        return FileKind::Ilbm;
    }
    if (got >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return FileKind::Png;
    if (got >= 2 && head[0] == 'P') {
        if (head[1] == '5') return FileKind::Pgm;
        if (head[1] == '6') return FileKind::Ppm;
        if (head[1] == '7') return FileKind::Pam;
    }
    return FileKind::Unknown;
}


FileKind KindByExtension(const std::string& path) {
    const std::string extension = LowerExtension(path);
    for (const Extension& known : EXTENSIONS) {
        if (extension == known.text) return known.kind;
    }
    return FileKind::Unknown;
}

FileKind KindOfInput(const std::string& path) {
    const FileKind kind = KindByExtension(path);
    return kind != FileKind::Unknown ? kind : KindByContent(path);
}

// Adding the dot lets a word use the extension table, so "PNG" becomes ".png" and "lbm" is
// accepted too.
FileKind KindByWord(const std::string& word) {
    std::string lower = word;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "ilbm") return FileKind::Ilbm;
    return KindByExtension("." + lower);
}

const char* KindExtension(FileKind kind) {
    for (const Extension& known : EXTENSIONS) {
        if (known.kind == kind) return known.text;
    }
    return "";
}

const char* KindName(FileKind kind) {
    switch (kind) {
        case FileKind::Ilbm: return "ILBM";
        case FileKind::Png: return "PNG";
        case FileKind::Ppm: return "PPM";
        case FileKind::Pgm: return "PGM";
        case FileKind::Pam: return "PAM";
        case FileKind::Unknown: break;
    }
    return "unknown";
}

}  // namespace tool
