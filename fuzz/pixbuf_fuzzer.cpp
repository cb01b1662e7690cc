// The gdk-pixbuf loader's incremental API, as a viewer drives it: begin_load, the file
// in pieces, stop_load. Input: one byte of options (bits 0-5: the piece size, 0 for
// the whole file at once; bit 6: the viewer asks for the size alone), then the file.
// Every load ends in a picture or in a GError, never both. Like a viewer with a memory
// budget, the target declines pictures of more than 16 million pixels when their size
// is reported (the loader then decodes nothing), so a few bytes that describe a huge
// picture cost no gigabytes.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" void fill_vtable(GdkPixbufModule* module);

namespace {

constexpr int64_t MAX_PIXELS = int64_t{4096} * 4096;

struct Viewer {
    bool sizeOnly = false;
    bool declined = false;
    int sizeCalls = 0;
    int width = 0, height = 0;
    int prepared = 0;
};

[[noreturn]] void Broken(const char* what) {
    std::fprintf(stderr, "pixbuf_fuzzer: %s\n", what);
    std::abort();
}

void OnSize(gint* width, gint* height, gpointer data) {
    auto& viewer = *static_cast<Viewer*>(data);
    ++viewer.sizeCalls;
    viewer.width = *width;
    viewer.height = *height;
    if (viewer.sizeOnly || int64_t{*width} * *height > MAX_PIXELS) {
        viewer.declined = true;
        *width = *height = 0;
    }
}

void OnPrepared(GdkPixbuf* pixbuf, GdkPixbufAnimation*, gpointer data) {
    auto& viewer = *static_cast<Viewer*>(data);
    ++viewer.prepared;
    if (pixbuf == nullptr || gdk_pixbuf_get_width(pixbuf) < 1 || gdk_pixbuf_get_height(pixbuf) < 1) {
        Broken("prepared without a picture");
    }
}

void OnUpdated(GdkPixbuf*, int, int, int, int, gpointer) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("ILBM_MODULE", ILBM_FUZZ_MODULE, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static GdkPixbufModule module = [] {
        GdkPixbufModule filled{};
        fill_vtable(&filled);
        return filled;
    }();
    Viewer viewer;
    viewer.sizeOnly = (data[0] & 0x40) != 0;
    const size_t piece = data[0] & 0x3f;
    const uint8_t* file = data + 1;
    const size_t fileBytes = size - 1;
    GError* error = nullptr;
    gpointer context = module.begin_load(OnSize, OnPrepared, OnUpdated, &viewer, &error);
    if (context == nullptr) Broken("begin_load failed");
    bool fed = true;
    for (size_t done = 0; fed && done < fileBytes;) {
        const size_t count = piece == 0 ? fileBytes : std::min(piece, fileBytes - done);
        fed = module.load_increment(context, file + done, static_cast<guint>(count), &error);
        done += count;
    }
    if (!fed && error == nullptr) Broken("load_increment failed without an error");
    const bool stopped = module.stop_load(context, fed ? &error : nullptr);
    if (fed && stopped != (error == nullptr)) Broken("stop_load's answer and its error disagree");
    if (stopped && !viewer.declined && viewer.prepared != 1) Broken("a load succeeded without a picture");
    if (viewer.declined && viewer.prepared != 0) Broken("a size-only load decoded the picture");
    g_clear_error(&error);
    return 0;
}
