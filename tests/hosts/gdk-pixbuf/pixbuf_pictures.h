// What the loader's tests compare: pictures as 8-bit RGB or RGBA, from a pixbuf or from
// `ilbm convert` to PAM (16-bit samples rounded to 8 bits, as the loader rounds them).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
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

// Points gdk-pixbuf at the private loaders cache; call before any gdk-pixbuf call.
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

// The sample files, by name.
std::vector<std::string> SampleNames();

}  // namespace test
