// What the loader's tests compare: pictures as 8-bit RGB or RGBA, from a pixbuf or from
// `ilbm convert` to PAM (16-bit samples rounded to 8 bits, as the loader rounds them).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test {

struct Picture {
    int width = 0;
    int height = 0;
    int channels = 3;  // 3: RGB, 4: RGBA
    std::vector<uint8_t> samples;
    bool operator==(const Picture&) const = default;
};

// Points gdk-pixbuf at the private loaders cache, and GLib at the MIME database that
// holds the loader's MIME package over the system's (gdk-pixbuf picks the loader by
// the file's MIME type); call before any gdk-pixbuf call.
void UsePrivateLoadersCache();

Picture PictureOf(GdkPixbuf* pixbuf);
// The picture `ilbm convert FILE out.pam [--page N]` writes, or nothing when it fails.
std::optional<Picture> ConvertedByIlbm(const std::string& file, const std::string& folder, int page = 1);

// Owns what gdk-pixbuf hands over.
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

using PixbufPtr = std::unique_ptr<GdkPixbuf, Unref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

// The sample files, by name.
std::vector<std::string> SampleNames();

// What a GdkPixbufLoader makes of bytes fed in pieces of pieceBytes (0: all at once).
struct PieceLoad {
    std::optional<Picture> picture;
    std::string error;
    int sizeWidth = -1, sizeHeight = -1;
    size_t bytesBeforeSize = 0;  // the bytes written when size-prepared came
};
PieceLoad LoadInPieces(const std::vector<uint8_t>& bytes, size_t pieceBytes);

// gdk_pixbuf_new_from_file's picture, or nothing with its error's message.
std::optional<Picture> LoadFile(const std::string& path, std::string* message = nullptr);

}  // namespace test
