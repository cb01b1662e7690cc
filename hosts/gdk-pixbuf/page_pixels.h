// The pages of a file as pixbufs: fltInfo for each page's description, fltLoad for
// its rows, each row turned into 8-bit RGB or RGBA the way `ilbm convert` turns it
// into a PPM or PAM (samples of 16 bits rounded to 8).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/gdk-pixbuf/filter_module.h"

namespace pixbuf_host {

// A failure as the loader reports it: a GdkPixbufError code and words.
struct LoadFailure {
    GdkPixbufError code = GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
    std::string message;
};

// fltInfo's answer for one page.
struct PageDescription {
    int32_t result = 0;
    HostFileInfo fields{};
};

PageDescription DescribePage(const FilterEntries& module, const std::string& path, uint32_t page);

// Owns a reference to a pixbuf.
struct PixbufRef {
    GdkPixbuf* pixbuf = nullptr;
    PixbufRef() = default;
    explicit PixbufRef(GdkPixbuf* taken) : pixbuf(taken) {}
    PixbufRef(PixbufRef&& other) noexcept : pixbuf(other.pixbuf) { other.pixbuf = nullptr; }
    PixbufRef& operator=(PixbufRef&& other) noexcept;
    PixbufRef(const PixbufRef&) = delete;
    PixbufRef& operator=(const PixbufRef&) = delete;
    ~PixbufRef();
};

struct PageSize {
    int32_t width = 0;
    int32_t height = 0;
};
inline constexpr PageSize WHOLE_PAGE{INT32_MAX, INT32_MAX};

// Loads the page that description describes into a new pixbuf of its size, or of its
// top left part within keep (the rows below are not decoded); on failure answers none
// and fills failure.
PixbufRef LoadPage(const FilterEntries& module, const std::string& path,
                   const HostFileInfo& description, LoadFailure& failure, PageSize keep = WHOLE_PAGE);

// The failure of fltInfo or fltLoad in words, with the module's result code.
LoadFailure ModuleRefusal(const char* what, uint32_t page, int32_t result);

}  // namespace pixbuf_host
