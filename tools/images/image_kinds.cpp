/*
 * Answers questions about picture file kinds from one table, KINDS. A path's extension, a command
 * word or a file's first bytes is matched against the rows to give a FileKind, and ImageKindOf
 * turns that kind back into its row for names, abilities and the functions that open readers and
 * writers. A kind without a row falls back to UNKNOWN_KIND, so looking up a kind does not fail;
 * opening a reader or writer for it throws instead.
 */
#include "tools/images/image_kinds.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "ilbm/structure/refusals.h"
#include "tools/common/tool_errors.h"

namespace tool {

namespace {

bool IffMagic(const unsigned char* head, size_t size) {
    // Just the first field is known here; a refusal for a reason other than notIff still counts as
    // IFF.
    return size >= 4 && ContainerRefusal(ContainerHeader{LoadBe32(head), 0, 0, 0}) != Refusal::notIff;
}

bool PngMagic(const unsigned char* head, size_t size) {
    return size >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0;
}

// The digit is a template argument so that each format gets a plain function the table can point
// to.
template <char Number>
bool NetpbmMagic(const unsigned char* head, size_t size) {
    return size >= 2 && head[0] == 'P' && head[1] == Number;
}

std::unique_ptr<ImageWriter> PngWriter(std::FILE* file, FileKind, const ImageShape& shape,
                                       const std::string& path, const PictureNotes& notes) {
    return MakePngWriter(file, shape, path, notes);
}

// Has the same parameters as PngWriter so that both fit the table; the notes are dropped, as
// MakePnmWriter takes none.
std::unique_ptr<ImageWriter> PnmWriter(std::FILE* file, FileKind kind, const ImageShape& shape,
                                       const std::string& path, const PictureNotes&) {
    return MakePnmWriter(file, kind, shape, path);
}

// Searches take the first row that matches, and the message texts list extensions in this order.
// The first extension of a row is the one KindExtension reports.
constexpr ImageKind KINDS[] = {
    {FileKind::Ilbm, "ILBM", "ilbm", {".iff", ".ilbm", ".lbm"}, IffMagic, nullptr, nullptr,
     true, true, false},
    {FileKind::Png, "PNG", "png", {".png"}, PngMagic, OpenPngReader, PngWriter, true, true, true},
    {FileKind::Ppm, "PPM", "ppm", {".ppm"}, NetpbmMagic<'6'>, OpenPnmReader, PnmWriter, true,
     false, false},
    {FileKind::Pgm, "PGM", "pgm", {".pgm"}, NetpbmMagic<'5'>, OpenPnmReader, PnmWriter, false,
     false, false},
    {FileKind::Pam, "PAM", "pam", {".pam"}, NetpbmMagic<'7'>, OpenPnmReader, PnmWriter, true,
     true, false},
};

// Kept out of KINDS because KindByContent calls hasMagic on the rows without a null test. It
// claims colour and alpha, so RequireWritable lets it pass and the refusal comes from
// OpenImageWriter.
constexpr ImageKind UNKNOWN_KIND = {FileKind::Unknown, "unknown", "", {}, nullptr, nullptr,
                                    nullptr, true, true, false};

std::string Lower(std::string text) {
    // tolower is undefined for negative values other than EOF, hence the step through unsigned
    // char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string LowerExtension(const std::string& path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a directory: "a.b/pic" has no extension, while
    // "a.b/pic.PNG" gives ".png".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return Lower(path.substr(dot));
}

bool HasExtension(const ImageKind& row, const std::string& extension) {
    for (const char* known : row.extensions) {
        if (known != nullptr && extension == known) return true;
    }
    return false;
}

// An indexed picture counts as grey when its whole palette is, so it can still be written as PGM.
bool IsGrey(const ImageShape& shape) {
    return shape.kind == PixelKind::Grey ||
           (shape.kind == PixelKind::Indexed && PaletteIsGrey(shape.palette));
}

// ".png, .ppm or .pam": the usual extensions of the kinds written with colour.
std::string ColourKindsText() {
    std::vector<std::string> extensions;
    for (const ImageKind& row : KINDS) {
        if (row.writer != nullptr && row.holdsColour) extensions.emplace_back(row.extensions[0]);
    }
    std::string text;
    for (size_t i = 0; i < extensions.size(); ++i) {
        if (i > 0) text += i + 1 == extensions.size() ? " or " : ", ";
        text += extensions[i];
    }
    return text;
}

}  // namespace

const ImageKind& ImageKindOf(FileKind kind) {
    for (const ImageKind& row : KINDS) {
        if (row.kind == kind) return row;
    }
    return UNKNOWN_KIND;
}

FileKind KindByContent(const std::string& path) {
    unsigned char head[MAGIC_BYTES] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return FileKind::Unknown;
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    for (const ImageKind& row : KINDS) {
        // A file shorter than a kind's magic fails that test, because the number of bytes read is
        // passed along.
        if (row.hasMagic(head, got)) return row.kind;
    }
    return FileKind::Unknown;
}

FileKind KindByExtension(const std::string& path) {
    const std::string extension = LowerExtension(path);
    for (const ImageKind& row : KINDS) {
        if (HasExtension(row, extension)) return row.kind;
    }
    return FileKind::Unknown;
}

FileKind KindOfInput(const std::string& path) {
    const FileKind kind = KindByExtension(path);
    // A known extension wins without a look inside: PNG data in a file named x.ppm is taken as
    // Ppm.
    return kind != FileKind::Unknown ? kind : KindByContent(path);
}

FileKind KindByWord(const std::string& word) {
    const std::string lower = Lower(word);
    for (const ImageKind& row : KINDS) {
        // "lbm" matches through the extension ".lbm", while "ILBM" matches the row's own word once
        // lowered.
        if (lower == row.word || HasExtension(row, "." + lower)) return row.kind;
    }
    return FileKind::Unknown;
}

const char* KindExtension(FileKind kind) {
    const char* usual = ImageKindOf(kind).extensions[0];
    return usual != nullptr ? usual : "";
}

const char* KindName(FileKind kind) { return ImageKindOf(kind).name; }

std::string KnownExtensions() {
    std::string text;
    for (const ImageKind& row : KINDS) {
        for (const char* extension : row.extensions) {
            if (extension == nullptr) continue;
            if (!text.empty()) text += ' ';
            text += extension;
        }
    }
    return text;
}

std::unique_ptr<ImageReader> OpenImageReader(const std::string& path, FileKind kind) {
    const ImageKind& row = ImageKindOf(kind);
    // ILBM and unknown kinds have a null reader and end here.
    if (row.reader == nullptr) throw Failure(path + ": " + row.name + " is not read as a picture");
    return row.reader(path);
}

void RequireWritable(FileKind kind, const ImageShape& shape, const std::string& path) {
    const ImageKind& row = ImageKindOf(kind);
    if (!row.holdsColour && !IsGrey(shape)) {
        throw Failure(path + ": " + row.name + " holds grey images only, and this page has colour; "
                      "write " + ColourKindsText());
    }
}

bool DropsAlpha(FileKind kind, const ImageShape& shape) {
    return shape.kind == PixelKind::Rgba && !ImageKindOf(kind).holdsAlpha;
}

bool CarriesNotes(FileKind kind) { return ImageKindOf(kind).carriesNotes; }

std::unique_ptr<ImageWriter> OpenImageWriter(std::FILE* file, FileKind kind,
                                             const ImageShape& shape, const std::string& path,
                                             const PictureNotes& notes) {
    const ImageKind& row = ImageKindOf(kind);
    if (row.writer == nullptr) throw Failure(path + ": " + row.name + " is not written as a picture");
    // The kind is passed on because PnmWriter serves three formats and has to know which one to
    // write.
    return row.writer(file, kind, shape, path, notes);
}

}  // namespace tool
