#include "hosts/gdk-pixbuf/picture_save.h"

#include <ilbm-filter/frame/result_codes.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "hosts/gdk-pixbuf/spooled_file.h"

namespace pixbuf_host {

namespace {

constexpr int32_t ROWS_UNAVAILABLE = -1000;  // a fetch callback's answer when the loader fails
constexpr int32_t TRUE_COLOR_BITS = 24;
constexpr int32_t LARGEST_STRIP_ROWS = 1 << 16;
constexpr size_t COPY_BYTES = 1 << 16;

struct SaveSession {
    GdkPixbuf* picture = nullptr;
    size_t stride = 0;
    std::vector<uint8_t> rowBuffer;
    uint8_t colorTable[HOST_COLOR_TABLE_HEADER_BYTES] = {};  // no entries: true colour
    int32_t nextRow = 0;
};

int32_t BeginFetch(HostBitmap*, void** fetchHandle, int32_t bitsPerPixel, uint32_t*, uint8_t** rowBuffer,
                   int32_t rowsPerStrip, void* fetchParam1, void*, HostColorTable** colorTable) {
    auto& session = *static_cast<SaveSession*>(fetchParam1);
    if (bitsPerPixel != TRUE_COLOR_BITS || rowsPerStrip < 1 || rowsPerStrip > LARGEST_STRIP_ROWS) {
        return ROWS_UNAVAILABLE;
    }
    try {  // nothing may be thrown through the module
        session.rowBuffer.assign(session.stride * static_cast<size_t>(rowsPerStrip), 0);
    } catch (const std::bad_alloc&) {
        return ROWS_UNAVAILABLE;
    }
    auto* table = reinterpret_cast<HostColorTable*>(session.colorTable);
    table->structSize = sizeof session.colorTable;
    table->entryCount = 0;
    *fetchHandle = &session;
    *rowBuffer = session.rowBuffer.data();
    *colorTable = table;
    return RESULT_OK;
}

// The next rows, blue, green, red.
int32_t FetchRows(HostBitmap* bitmap, void*, uint8_t* rowBuffer, int32_t firstRow, int32_t rowsPerStrip,
                  uint32_t, void* fetchParam1, void*, HostColorTable*) {
    auto& session = *static_cast<SaveSession*>(fetchParam1);
    if (firstRow != session.nextRow || rowBuffer != session.rowBuffer.data() ||
        static_cast<size_t>(rowsPerStrip) * session.stride > session.rowBuffer.size()) {
        return ROWS_UNAVAILABLE;
    }
    const int channels = gdk_pixbuf_get_n_channels(session.picture);
    const int rowstride = gdk_pixbuf_get_rowstride(session.picture);
    const guchar* pixels = gdk_pixbuf_read_pixels(session.picture);
    for (int32_t i = 0; i < rowsPerStrip && session.nextRow < bitmap->height; ++i, ++session.nextRow) {
        const guchar* in = pixels + size_t(session.nextRow) * size_t(rowstride);
        uint8_t* out = rowBuffer + size_t(i) * session.stride;
        for (int32_t x = 0; x < bitmap->width; ++x, in += channels, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
    }
    return RESULT_OK;
}

int32_t EndFetch(HostBitmap*, void** fetchHandle, uint32_t*, uint8_t** rowBuffer, HostColorTable** colorTable) {
    // The buffers belong to the session, which outlives the save.
    *fetchHandle = nullptr;
    *rowBuffer = nullptr;
    *colorTable = nullptr;
    return RESULT_OK;
}

int32_t SaveRows(const FilterEntries& module, SaveSession& session, const std::string& fileName) {
    HostBitmap bitmap{};
    bitmap.structSize = sizeof bitmap;
    bitmap.width = gdk_pixbuf_get_width(session.picture);
    bitmap.height = gdk_pixbuf_get_height(session.picture);
    bitmap.bitsPerPixel = TRUE_COLOR_BITS;
    bitmap.bytesPerLine = static_cast<int32_t>(session.stride);
    SaveRequest request{};
    request.fileName = fileName.c_str();
    request.bitmap = &bitmap;
    request.bitsPerPixel = TRUE_COLOR_BITS;
    request.format = FORMAT_ILBM;
    request.fetchParam1 = &session;
    request.beginFetch = BeginFetch;
    request.endFetch = EndFetch;
    request.fetchRows = FetchRows;
    const int32_t result = module.save(&request);
    return result == RESULT_OK && session.nextRow != bitmap.height ? ROWS_UNAVAILABLE : result;
}

bool CopyOut(int descriptor, GdkPixbufSaveFunc write, gpointer writeData, LoadFailure& failure) {
    std::vector<char> bytes(COPY_BYTES);
    off_t offset = 0;
    for (;;) {
        const ssize_t got = pread(descriptor, bytes.data(), bytes.size(), offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            failure = {GDK_PIXBUF_ERROR_FAILED, std::string("cannot read the saved picture back: ") + std::strerror(errno)};
            return false;
        }
        if (got == 0) return true;
        GError* error = nullptr;
        if (!write(bytes.data(), static_cast<gsize>(got), &error, writeData)) {
            failure = {GDK_PIXBUF_ERROR_FAILED, error != nullptr ? error->message : "cannot write the picture"};
            g_clear_error(&error);
            return false;
        }
        offset += got;
    }
}

}  // namespace

bool SavePicture(const FilterEntries& module, GdkPixbuf* picture, GdkPixbufSaveFunc write,
                 gpointer writeData, LoadFailure& failure) {
    if (gdk_pixbuf_get_bits_per_sample(picture) != 8 || gdk_pixbuf_get_n_channels(picture) < 3) {
        failure = {GDK_PIXBUF_ERROR_BAD_OPTION, "only pictures of 8-bit RGB or RGBA samples are saved"};
        return false;
    }
    SaveSession session;
    session.picture = picture;
    session.stride = static_cast<size_t>(HostStride(TRUE_COLOR_BITS, gdk_pixbuf_get_width(picture)));
    try {
        const SpooledFile file;
        const int32_t result = SaveRows(module, session, file.Path());
        if (result != RESULT_OK) {
            failure = {GDK_PIXBUF_ERROR_FAILED, result == ROWS_UNAVAILABLE
                                                    ? std::string("the filter module did not take every row")
                                                    : std::string("the ILBM filter module cannot save the picture: ") +
                                                          ResultMeaning(result) + " (" + std::to_string(result) + ")"};
            return false;
        }
        return CopyOut(file.Descriptor(), write, writeData, failure);
    } catch (const std::exception& problem) {
        failure = {GDK_PIXBUF_ERROR_FAILED, problem.what()};
        return false;
    }
}

}  // namespace pixbuf_host
