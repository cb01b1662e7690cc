// gdk_pixbuf_save(..., "ilbm"): through fltSave, read back by the loader and by
// netpbm's ilbmtoppm; saves to a FIFO and to a device.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/hosts/gdk-pixbuf/pixbuf_pictures.h"
#include "tests/support/peer_command.h"
#include "tests/support/samples.h"
#include "tests/support/temp_dir.h"

namespace test {
namespace {

class PixbufSave : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_SAMPLES();
        UsePrivateLoadersCache();
    }
    TempDir folder_;
};

PixbufPtr Load(const std::string& path) {
    GError* error = nullptr;
    PixbufPtr pixbuf(gdk_pixbuf_new_from_file(path.c_str(), &error));
    EXPECT_NE(pixbuf, nullptr) << error->message;
    g_clear_error(&error);
    return pixbuf;
}

// ilbmtoppm's picture of an ILBM file, as 8-bit RGB, or nothing.
std::optional<Picture> ReadByIlbmtoppm(const std::string& path) {
    const std::optional<std::vector<uint8_t>> ppm = CommandOutput("ilbmtoppm " + ShellArgument(path));
    if (!ppm) return std::nullopt;
    Picture picture;
    int maxval = 0;
    int used = 0;
    const std::string head(ppm->begin(), ppm->begin() + std::min<size_t>(ppm->size(), 64));
    if (std::sscanf(head.c_str(), "P6 %d %d %d%n", &picture.width, &picture.height, &maxval, &used) != 3 ||
        maxval != 255) {
        return std::nullopt;
    }
    picture.samples.assign(ppm->begin() + used + 1, ppm->end());
    return picture;
}

// Saved and read back, by the loader and by ilbmtoppm, every picture keeps its pixels.
TEST_F(PixbufSave, RoundTripsThroughTheLoaderAndIlbmtoppm) {
    for (const char* name : {"planes5-320x256-crng-byterun1.iff", "ham8-131x131-byterun1.iff",
                             "rgb24-640x640-byterun1-large.iff", "planes2-85x27-brush-mask2-grab.bsh"}) {
        SCOPED_TRACE(name);
        const PixbufPtr original = Load(SamplePath(name));
        ASSERT_NE(original, nullptr);
        const std::string saved = folder_.File("saved.iff");
        GError* error = nullptr;
        ASSERT_TRUE(gdk_pixbuf_save(original.get(), saved.c_str(), "ilbm", &error, nullptr)) << error->message;
        const PixbufPtr again = Load(saved);
        ASSERT_NE(again, nullptr);
        EXPECT_TRUE(PictureOf(again.get()) == PictureOf(original.get()));
        if (!HavePeerProgram("ilbmtoppm")) continue;
        const std::optional<Picture> peer = ReadByIlbmtoppm(saved);
        ASSERT_TRUE(peer);
        EXPECT_TRUE(*peer == PictureOf(original.get()));
    }
}

// Alpha is dropped, as `ilbm convert` drops it; the colours stay. A buffer save (through
// the callback) gives the bytes of a file save.
TEST_F(PixbufSave, DropsAlphaAndSavesToBuffersAlike) {
    const PixbufPtr rgba = Load(SamplePath("rgba32-256x256-stored-metadata.iff"));
    ASSERT_NE(rgba, nullptr);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(rgba.get()));
    const std::string saved = folder_.File("saved.iff");
    ASSERT_TRUE(gdk_pixbuf_save(rgba.get(), saved.c_str(), "ilbm", nullptr, nullptr));
    const PixbufPtr again = Load(saved);
    ASSERT_NE(again, nullptr);
    const PixbufPtr withoutAlpha(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 256, 256));
    gdk_pixbuf_fill(withoutAlpha.get(), 0);
    const Picture source = PictureOf(rgba.get());
    Picture expected = PictureOf(withoutAlpha.get());
    for (size_t pixel = 0; pixel < 256 * 256; ++pixel) {
        std::copy_n(&source.samples[pixel * 4], 3, &expected.samples[pixel * 3]);
    }
    EXPECT_TRUE(PictureOf(again.get()) == expected);
    gchar* buffer = nullptr;
    gsize size = 0;
    ASSERT_TRUE(gdk_pixbuf_save_to_buffer(rgba.get(), &buffer, &size, "ilbm", nullptr, nullptr));
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + size), ReadWholeFile(saved));
    g_free(buffer);
}

// What the module refuses comes back as a GError with its reason and result code.
TEST_F(PixbufSave, RefusalGivesTheModulesReason) {
    const PixbufPtr wide(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 70000, 1));
    ASSERT_NE(wide, nullptr);
    gdk_pixbuf_fill(wide.get(), 0x336699ff);
    GError* error = nullptr;
    EXPECT_FALSE(gdk_pixbuf_save(wide.get(), folder_.File("wide.iff").c_str(), "ilbm", &error, nullptr));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, GDK_PIXBUF_ERROR);
    EXPECT_NE(std::string(error->message).find("(-11)"), std::string::npos) << error->message;
    g_clear_error(&error);
}

// The loader never writes to a name: gdk-pixbuf opens the file and hands the loader the
// stream. A FIFO (with a reader, else gdk-pixbuf's open waits) and a device (as root) saved
// to get the picture's bytes through it and stay what they were.
TEST_F(PixbufSave, AFifoOrDeviceSavedToGetsTheBytesAndIsKept) {
    const PixbufPtr picture(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 9, 7));
    ASSERT_NE(picture, nullptr);
    gdk_pixbuf_fill(picture.get(), 0x336699ff);
    const std::string regular = folder_.File("regular.iff");
    ASSERT_TRUE(gdk_pixbuf_save(picture.get(), regular.c_str(), "ilbm", nullptr, nullptr));
    const std::vector<uint8_t> expected = ReadWholeFile(regular);
    ASSERT_LT(expected.size(), size_t{4096});  // within a pipe's buffer: no write waits
    std::vector<std::pair<std::string, mode_t>> specials{{folder_.File("fifo"), S_IFIFO}};
    ASSERT_EQ(mkfifo(specials[0].first.c_str(), 0600), 0);
    const std::string device = folder_.File("null");
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) specials.emplace_back(device, S_IFCHR);
    for (const auto& [path, kind] : specials) {
        SCOPED_TRACE(path);
        const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        GError* error = nullptr;
        EXPECT_TRUE(gdk_pixbuf_save(picture.get(), path.c_str(), "ilbm", &error, nullptr))
            << (error != nullptr ? error->message : "");
        g_clear_error(&error);
        std::vector<uint8_t> received(expected.size() + 1);
        const ssize_t got = read(reader, received.data(), received.size());
        close(reader);
        received.resize(static_cast<size_t>(std::max<ssize_t>(got, 0)));
        if (kind == S_IFIFO) {
            EXPECT_EQ(received, expected);
        }
        struct stat status {};
        ASSERT_EQ(lstat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & S_IFMT, kind) << "replaced";
    }
}

}  // namespace
}  // namespace test
