// libpixbufloader-ilbm.so: the gdk-pixbuf loader. A viewer's bytes are spooled to a
// private file as they come (the module opens files by name); the first page's size
// is reported as soon as its BMHD has arrived, so the viewer can ask for a scaled
// picture; when the last byte is in, every page of the file is loaded through the
// filter module, page 1 as the picture and all pages as the frames of an animation.
// It takes every file the picture module reads (FORM ILBM, PBM, ACBM, RGBN, RGB8, DEEP,
// a CAT or LIST of them); the first module, when it is the one found, refuses some.
// Saving goes through fltSave.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#undef GDK_PIXBUF_ENABLE_BACKEND
#include <ilbm-filter/frame/result_codes.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "hosts/gdk-pixbuf/filter_module.h"
#include "hosts/gdk-pixbuf/page_pixels.h"
#include "hosts/gdk-pixbuf/picture_save.h"
#include "hosts/gdk-pixbuf/spooled_file.h"

namespace pixbuf_host {

namespace {

constexpr double PAGES_PER_SECOND = 1.0;  // the pace at which a viewer turns a CAT's pages

struct LoadContext {
    GdkPixbufModuleSizeFunc sizeFunction = nullptr;
    GdkPixbufModulePreparedFunc preparedFunction = nullptr;
    GdkPixbufModuleUpdatedFunc updatedFunction = nullptr;
    gpointer userData = nullptr;
    std::unique_ptr<SpooledFile> file;
    bool sizeReported = false;
    bool sizeOnly = false;  // the viewer asked for the size alone and closes soon
};

gboolean Refuse(GError** error, const LoadFailure& failure) {
    g_set_error_literal(error, GDK_PIXBUF_ERROR, failure.code, failure.message.c_str());
    return FALSE;
}

// Only a size a picture can have: the viewer's answer of 0 means it wants no picture,
// which a page of no pixels must not be taken for (that page is refused later).
void ReportSize(LoadContext& context, PageSize size) {
    if (size.width < 1 || size.height < 1) return;
    context.sizeReported = true;
    if (context.sizeFunction == nullptr) return;
    gint width = size.width;
    gint height = size.height;
    context.sizeFunction(&width, &height, context.userData);
    context.sizeOnly = width == 0 || height == 0;
}

// The pages that load, in order: page 1 must; a later page that fails ends the list.
bool LoadPages(const FilterEntries& module, const std::string& path, const HostFileInfo& first,
               std::vector<PixbufRef>& pages, LoadFailure& failure) {
    pages.push_back(LoadPage(module, path, first, failure));
    if (pages.back().pixbuf == nullptr) return false;
    // A frame has page 1's size: of a later page only what fits is decoded.
    const PageSize frame{gdk_pixbuf_get_width(pages[0].pixbuf), gdk_pixbuf_get_height(pages[0].pixbuf)};
    for (int32_t page = 2; page <= first.pageCount; ++page) {
        const PageDescription description = DescribePage(module, path, static_cast<uint32_t>(page));
        if (description.result != RESULT_OK) break;
        LoadFailure ignored;
        PixbufRef picture = LoadPage(module, path, description.fields, ignored, frame);
        if (picture.pixbuf == nullptr) break;
        pages.push_back(std::move(picture));
    }
    return true;
}

// A page as a frame of page 1's size: as it is when it has that size, else drawn at
// the top left of a transparent frame (a page loaded within the frame is no larger).
PixbufRef FrameOf(GdkPixbuf* page, int width, int height) {
    if (gdk_pixbuf_get_width(page) == width && gdk_pixbuf_get_height(page) == height) {
        return PixbufRef(GDK_PIXBUF(g_object_ref(page)));
    }
    PixbufRef frame(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height));
    PixbufRef withAlpha(gdk_pixbuf_add_alpha(page, FALSE, 0, 0, 0));
    if (frame.pixbuf == nullptr || withAlpha.pixbuf == nullptr) return {};
    gdk_pixbuf_fill(frame.pixbuf, 0);
    gdk_pixbuf_copy_area(withAlpha.pixbuf, 0, 0, std::min(width, gdk_pixbuf_get_width(page)),
                         std::min(height, gdk_pixbuf_get_height(page)), frame.pixbuf, 0, 0);
    return frame;
}

// Every page as a frame; nothing for a single page, which gdk-pixbuf shows as it is.
GdkPixbufAnimation* PagesAsAnimation(const std::vector<PixbufRef>& pages) {
    if (pages.size() < 2) return nullptr;
    const int width = gdk_pixbuf_get_width(pages[0].pixbuf);
    const int height = gdk_pixbuf_get_height(pages[0].pixbuf);
    GdkPixbufSimpleAnim* animation = gdk_pixbuf_simple_anim_new(width, height, PAGES_PER_SECOND);
    gdk_pixbuf_simple_anim_set_loop(animation, TRUE);
    for (const PixbufRef& page : pages) {
        const PixbufRef frame = FrameOf(page.pixbuf, width, height);
        if (frame.pixbuf != nullptr) gdk_pixbuf_simple_anim_add_frame(animation, frame.pixbuf);
    }
    return GDK_PIXBUF_ANIMATION(animation);
}

// Page 1's description, from a mended copy when the file as it came is refused only
// for what `ilbm` reads past.
bool DescribeFirstPage(const FilterEntries& module, SpooledFile& file, HostFileInfo& first,
                       LoadFailure& failure) {
    PageDescription description = DescribePage(module, file.Path(), 1);
    if (description.result != RESULT_OK && file.MendContainer()) description = DescribePage(module, file.Path(), 1);
    if (description.result != RESULT_OK) {
        failure = ModuleRefusal("read", 1, description.result);
        if (description.result == RESULT_NOT_THIS_FORMAT) failure.code = GDK_PIXBUF_ERROR_UNKNOWN_TYPE;
        return false;
    }
    first = description.fields;
    return true;
}

bool FinishLoad(LoadContext& context, LoadFailure& failure) {
    if (context.sizeOnly) return true;
    const FilterEntries& module = Module();
    if (!module.Usable()) {
        failure = {GDK_PIXBUF_ERROR_FAILED, module.error};
        return false;
    }
    HostFileInfo first{};
    if (!DescribeFirstPage(module, *context.file, first, failure)) return false;
    if (!context.sizeReported) ReportSize(context, {first.width, first.height});
    if (context.sizeOnly) return true;
    std::vector<PixbufRef> pages;
    if (!LoadPages(module, context.file->Path(), first, pages, failure)) return false;
    GdkPixbufAnimation* animation = PagesAsAnimation(pages);
    GdkPixbuf* picture = pages[0].pixbuf;
    if (context.preparedFunction != nullptr) context.preparedFunction(picture, animation, context.userData);
    if (context.updatedFunction != nullptr) {
        context.updatedFunction(picture, 0, 0, gdk_pixbuf_get_width(picture), gdk_pixbuf_get_height(picture),
                                context.userData);
    }
    if (animation != nullptr) g_object_unref(animation);
    return true;
}

gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunction, GdkPixbufModulePreparedFunc preparedFunction,
                   GdkPixbufModuleUpdatedFunc updatedFunction, gpointer userData, GError** error) {
    try {
        auto context = std::make_unique<LoadContext>();
        context->sizeFunction = sizeFunction;
        context->preparedFunction = preparedFunction;
        context->updatedFunction = updatedFunction;
        context->userData = userData;
        context->file = std::make_unique<SpooledFile>();
        return context.release();
    } catch (const std::bad_alloc&) {
        Refuse(error, {GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory to load the picture"});
    } catch (const std::exception& problem) {
        Refuse(error, {GDK_PIXBUF_ERROR_FAILED, problem.what()});
    }
    return nullptr;
}

gboolean LoadIncrement(gpointer data, const guchar* bytes, guint count, GError** error) {
    auto& context = *static_cast<LoadContext*>(data);
    if (context.sizeOnly) return TRUE;
    try {
        context.file->Append(bytes, count);
    } catch (const std::exception& problem) {
        return Refuse(error, {GDK_PIXBUF_ERROR_FAILED, problem.what()});
    }
    if (!context.sizeReported && context.file->EarlySize()) ReportSize(context, *context.file->EarlySize());
    return TRUE;
}

gboolean StopLoad(gpointer data, GError** error) {
    const std::unique_ptr<LoadContext> context(static_cast<LoadContext*>(data));
    LoadFailure failure;
    try {
        if (FinishLoad(*context, failure)) return TRUE;
    } catch (const std::bad_alloc&) {
        failure = {GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "not enough memory to load the picture"};
    } catch (const std::exception& problem) {
        failure = {GDK_PIXBUF_ERROR_FAILED, problem.what()};
    }
    return Refuse(error, failure);
}

gboolean SaveToCallback(GdkPixbufSaveFunc write, gpointer writeData, GdkPixbuf* picture, gchar**, gchar**,
                        GError** error) {
    const FilterEntries& module = Module();
    if (!module.Usable()) return Refuse(error, {GDK_PIXBUF_ERROR_FAILED, module.error});
    LoadFailure failure;
    return SavePicture(module, picture, write, writeData, failure) ? TRUE : Refuse(error, failure);
}

gboolean WriteToStream(const gchar* bytes, gsize count, GError** error, gpointer stream) {
    if (fwrite(bytes, 1, count, static_cast<FILE*>(stream)) == count) return TRUE;
    g_set_error_literal(error, G_FILE_ERROR, G_FILE_ERROR_IO, "cannot write the picture");
    return FALSE;
}

gboolean SaveToStream(FILE* stream, GdkPixbuf* picture, gchar** keys, gchar** values, GError** error) {
    return SaveToCallback(WriteToStream, stream, picture, keys, values, error);
}

gboolean NoSaveOptions(const gchar*) { return FALSE; }

}  // namespace

}  // namespace pixbuf_host

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module) {
    module->begin_load = pixbuf_host::BeginLoad;
    module->stop_load = pixbuf_host::StopLoad;
    module->load_increment = pixbuf_host::LoadIncrement;
    module->save = pixbuf_host::SaveToStream;
    module->save_to_callback = pixbuf_host::SaveToCallback;
    module->is_save_option_supported = pixbuf_host::NoSaveOptions;
}

G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info) {
    // The files the picture module reads: a FORM of each picture type (the size bytes
    // left open), a CAT or a LIST of them.
    static GdkPixbufModulePattern signature[] = {
        {const_cast<char*>("FORM    ILBM"), const_cast<char*>("    xxxx    "), 100},
        {const_cast<char*>("FORM    PBM "), const_cast<char*>("    xxxx    "), 100},
        {const_cast<char*>("FORM    ACBM"), const_cast<char*>("    xxxx    "), 100},
        {const_cast<char*>("FORM    RGBN"), const_cast<char*>("    xxxx    "), 100},
        {const_cast<char*>("FORM    RGB8"), const_cast<char*>("    xxxx    "), 100},
        {const_cast<char*>("FORM    DEEP"), const_cast<char*>("    xxxx    "), 100},
        {const_cast<char*>("CAT "), nullptr, 60},
        {const_cast<char*>("LIST"), nullptr, 60},
        {nullptr, nullptr, 0},
    };
    static gchar* mimeTypes[] = {const_cast<gchar*>("image/x-ilbm"), nullptr};
    static gchar* extensions[] = {const_cast<gchar*>("iff"), const_cast<gchar*>("ilbm"),
                                  const_cast<gchar*>("lbm"), nullptr};
    info->name = const_cast<gchar*>("ilbm");
    info->signature = signature;
    info->description = const_cast<gchar*>("IFF ILBM (Amiga interleaved bit-planes)");
    info->mime_types = mimeTypes;
    info->extensions = extensions;
    info->flags = GDK_PIXBUF_FORMAT_WRITABLE | GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = const_cast<gchar*>("MIT");
}

}  // extern "C"
