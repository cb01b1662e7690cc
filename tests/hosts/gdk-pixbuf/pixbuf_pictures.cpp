#include "tests/hosts/gdk-pixbuf/pixbuf_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "tests/support/temp_dir.h"
#include "tests/tools/run_program.h"

namespace test {

namespace {

struct PamHeader {
    int width = 0, height = 0, depth = 0;
    uint32_t maxval = 0;
    size_t dataOffset = 0;
};

std::optional<PamHeader> ReadPamHeader(const std::vector<uint8_t>& bytes) {
    const std::string text(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size(), 256));
    const size_t end = text.find("ENDHDR\n");
    if (text.rfind("P7\n", 0) != 0 || end == std::string::npos) return std::nullopt;
    std::istringstream lines(text.substr(3, end - 3));
    PamHeader header;
    std::string key;
    while (lines >> key) {
        if (key == "WIDTH") lines >> header.width;
        else if (key == "HEIGHT") lines >> header.height;
        else if (key == "DEPTH") lines >> header.depth;
        else if (key == "MAXVAL") lines >> header.maxval;
        else lines >> key;  // TUPLTYPE's value
    }
    header.dataOffset = end + 7;
    return header;
}

// Every sample as 8 bits; grey spread to red, green and blue.
Picture PictureOfPam(const std::vector<uint8_t>& bytes) {
    const std::optional<PamHeader> header = ReadPamHeader(bytes);
    if (!header) return {};
    const size_t sampleBytes = header->maxval > 255 ? 2 : 1;
    Picture picture{header->width, header->height, header->depth == 2 || header->depth == 4 ? 4 : 3, {}};
    const uint8_t* in = bytes.data() + header->dataOffset;
    const size_t pixels = size_t(header->width) * size_t(header->height);
    if (bytes.size() < header->dataOffset + pixels * size_t(header->depth) * sampleBytes) return {};
    for (size_t i = 0; i < pixels * size_t(header->depth); ++i, in += sampleBytes) {
        const uint32_t value = sampleBytes == 2 ? uint32_t(in[0] << 8 | in[1]) : in[0];
        const auto sample = uint8_t((value * 255 + header->maxval / 2) / header->maxval);
        const bool grey = header->depth <= 2 && i % size_t(header->depth) == 0;
        picture.samples.insert(picture.samples.end(), grey ? 3 : 1, sample);
    }
    return picture;
}

void OnSizePrepared(GdkPixbufLoader*, gint width, gint height, gpointer data) {
    auto* load = static_cast<std::pair<PieceLoad*, size_t*>*>(data);
    load->first->sizeWidth = width;
    load->first->sizeHeight = height;
    load->first->bytesBeforeSize = *load->second;
}

}  // namespace

void UsePrivateLoadersCache() {
    setenv("GDK_PIXBUF_MODULE_FILE", ILBM_PIXBUF_LOADERS_CACHE, 1);
    const char* system = std::getenv("XDG_DATA_DIRS");
    const std::string folders = std::string(ILBM_PIXBUF_MIME_DATA_DIR) + ":" +
                                (system != nullptr && *system != '\0' ? system : "/usr/local/share:/usr/share");
    setenv("XDG_DATA_DIRS", folders.c_str(), 1);
}

Picture PictureOf(GdkPixbuf* pixbuf) {
    Picture picture{gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), gdk_pixbuf_get_n_channels(pixbuf), {}};
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    const size_t rowBytes = size_t(picture.width) * size_t(picture.channels);
    for (int y = 0; y < picture.height; ++y) {
        const guchar* row = pixels + size_t(y) * size_t(gdk_pixbuf_get_rowstride(pixbuf));
        picture.samples.insert(picture.samples.end(), row, row + rowBytes);
    }
    return picture;
}

std::optional<Picture> ConvertedByIlbm(const std::string& file, const std::string& folder, int page) {
    const std::string out = folder + "/converted.pam";
    const ProgramRun run = RunIlbm({"convert", file, out, "--page", std::to_string(page)});
    if (run.exitCode != 0) return std::nullopt;
    return PictureOfPam(ReadWholeFile(out));
}

std::vector<std::string> SampleNames() {
    std::vector<std::string> names;
    for (const std::string& name : FolderEntries(ILBM_SAMPLES_DIR)) {
        if (name != "MANIFEST.md") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

PieceLoad LoadInPieces(const std::vector<uint8_t>& bytes, size_t pieceBytes) {
    PieceLoad result;
    size_t written = 0;
    std::pair<PieceLoad*, size_t*> context{&result, &written};
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &context);
    GError* error = nullptr;
    const size_t step = pieceBytes == 0 ? bytes.size() : pieceBytes;
    bool fed = true;
    while (fed && written < bytes.size()) {
        const size_t count = std::min(step, bytes.size() - written);
        fed = gdk_pixbuf_loader_write(loader, bytes.data() + written, count, &error);
        written += count;
    }
    const bool closed = gdk_pixbuf_loader_close(loader, fed ? &error : nullptr);
    if (fed && closed && gdk_pixbuf_loader_get_pixbuf(loader) != nullptr) {
        result.picture = PictureOf(gdk_pixbuf_loader_get_pixbuf(loader));
    }
    if (error != nullptr) result.error = error->message;
    g_clear_error(&error);
    g_object_unref(loader);
    return result;
}

std::optional<Picture> LoadFile(const std::string& path, std::string* message) {
    GError* error = nullptr;
    const PixbufPtr pixbuf(gdk_pixbuf_new_from_file(path.c_str(), &error));
    const ErrorPtr owned(error);
    if (message != nullptr) *message = error != nullptr ? error->message : "";
    if (pixbuf == nullptr) return std::nullopt;
    EXPECT_EQ(error, nullptr);
    return PictureOf(pixbuf.get());
}

}  // namespace test
