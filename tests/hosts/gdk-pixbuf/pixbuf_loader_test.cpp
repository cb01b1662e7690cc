// The gdk-pixbuf loader as viewers and file managers use it: whole files and pieces,
// early size, the pages of a CAT, thumbnails, and hostile files.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/hosts/gdk-pixbuf/pixbuf_pictures.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/samples.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/run_program.h"

namespace test {
namespace {

constexpr const char* CAT_SAMPLE = "cat-2pages-rgb24-catsize-short.iff";
constexpr const char* ILBM_SAMPLE = "planes3-320x200-byterun1.iff";

class PixbufLoader : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_SAMPLES();
        UsePrivateLoadersCache();
    }
    TempDir folder_;
};

// Every sample: the loader shows exactly what `ilbm convert` writes, and refuses, with
// a GError in words, what `ilbm convert` refuses.
TEST_F(PixbufLoader, EverySampleGivesThePixelsOfIlbmConvertOrAnError) {
    int converted = 0;
    for (const std::string& name : SampleNames()) {
        SCOPED_TRACE(name);
        const std::string path = SamplePath(name);
        const std::optional<Picture> expected = ConvertedByIlbm(path, folder_.path());
        std::string message;
        const std::optional<Picture> loaded = LoadFile(path, &message);
        if (!expected) {
            EXPECT_FALSE(loaded);
            EXPECT_FALSE(message.empty());
            continue;
        }
        ++converted;
        ASSERT_TRUE(loaded) << message;
        EXPECT_TRUE(*loaded == *expected);
    }
    EXPECT_GT(converted, 20);
}

class PieceSizes : public PixbufLoader, public ::testing::WithParamInterface<size_t> {};

// Fed 1, 7 or all bytes at a time the loader gives the same pixels, and the size comes
// before the last byte wherever the BMHD comes before the BODY.
TEST_P(PieceSizes, GiveTheSamePixelsAndTheSizeEarly) {
    for (const std::string& name : SampleNames()) {
        SCOPED_TRACE(name);
        const std::string path = SamplePath(name);
        const std::vector<uint8_t> bytes = ReadWholeFile(path);
        if (GetParam() == 1 && bytes.size() > 200000) continue;  // the big ones at 7 bytes and whole
        const std::optional<Picture> expected = LoadFile(path);
        const PieceLoad load = LoadInPieces(bytes, GetParam());
        EXPECT_EQ(load.picture.has_value(), expected.has_value()) << load.error;
        if (!expected || !load.picture) continue;
        EXPECT_TRUE(*load.picture == *expected);
        EXPECT_EQ(load.sizeWidth, expected->width);
        EXPECT_EQ(load.sizeHeight, expected->height);
        // GdkPixbufLoader holds back the first KiB or so to choose its loader.
        if (GetParam() != 0 && bytes.size() > 4096) {
            EXPECT_LT(load.bytesBeforeSize, bytes.size());
        }
    }
}
INSTANTIATE_TEST_SUITE_P(Pieces, PieceSizes, ::testing::Values(size_t{1}, size_t{7}, size_t{0}),
                         [](const auto& info) {
                             return info.param == 0 ? std::string("WholeFile") : std::to_string(info.param) + "Bytes";
                         });

// A viewer that asks for a smaller picture gets one; asking for the size alone
// (gdk_pixbuf_get_file_info) needs no decoding.
TEST_F(PixbufLoader, ScaledLoadsAndFileInfo) {
    GError* error = nullptr;
    const PixbufPtr scaled(gdk_pixbuf_new_from_file_at_size(SamplePath(ILBM_SAMPLE).c_str(), 64, 64, &error));
    ASSERT_NE(scaled, nullptr) << error->message;
    EXPECT_EQ(gdk_pixbuf_get_width(scaled.get()), 64);
    EXPECT_EQ(gdk_pixbuf_get_height(scaled.get()), 40);
    gint width = 0, height = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(SamplePath(ILBM_SAMPLE).c_str(), &width, &height);
    ASSERT_NE(format, nullptr);
    gchar* formatName = gdk_pixbuf_format_get_name(format);
    EXPECT_STREQ(formatName, "ilbm");
    g_free(formatName);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    EXPECT_TRUE(gdk_pixbuf_format_is_writable(format));
}

// The pages of a CAT are the frames of an animation, each as `ilbm convert --page N`
// gives it, and page 1 is the picture.
TEST_F(PixbufLoader, CatPagesAreTheFramesOfAnAnimation) {
    const std::string path = SamplePath(CAT_SAMPLE);
    GError* error = nullptr;
    GdkPixbufAnimation* animation = gdk_pixbuf_animation_new_from_file(path.c_str(), &error);
    ASSERT_NE(animation, nullptr) << error->message;
    EXPECT_FALSE(gdk_pixbuf_animation_is_static_image(animation));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal time{0, 0};
    GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(animation, &time);
    for (int page = 1; page <= 3; ++page) {  // and round to page 1 again
        SCOPED_TRACE(page);
        const std::optional<Picture> expected = ConvertedByIlbm(path, folder_.path(), page == 3 ? 1 : page);
        ASSERT_TRUE(expected);
        EXPECT_TRUE(PictureOf(gdk_pixbuf_animation_iter_get_pixbuf(iter)) == *expected);
        time.tv_sec += 1;
        gdk_pixbuf_animation_iter_advance(iter, &time);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(iter);
    const std::optional<Picture> first = LoadFile(path);
    ASSERT_TRUE(first);
    EXPECT_TRUE(*first == *ConvertedByIlbm(path, folder_.path(), 1));
    g_object_unref(animation);
}

// The second frame of a CAT that `ilbm` makes of two samples, and page 2 as `ilbm convert`
// gives it.
struct SecondPage {
    Picture frame;
    std::optional<Picture> page;
};

SecondPage SecondPageOfAlbum(const TempDir& folder, const char* firstSample, const char* secondSample) {
    const std::string album = folder.File("album.iff");
    for (const char* sample : {firstSample, secondSample}) {
        const std::string picture = folder.File("page.png");
        EXPECT_EQ(RunIlbm({"convert", SamplePath(sample), picture}).exitCode, 0);
        EXPECT_EQ(RunIlbm({"convert", picture, album, "--multi-page"}).exitCode, 0);
    }
    GError* error = nullptr;
    GdkPixbufAnimation* animation = gdk_pixbuf_animation_new_from_file(album.c_str(), &error);
    if (animation == nullptr) {
        ADD_FAILURE() << error->message;
        g_clear_error(&error);
        return {};
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal time{0, 0};
    GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(animation, &time);
    time.tv_sec += 1;
    gdk_pixbuf_animation_iter_advance(iter, &time);
    G_GNUC_END_IGNORE_DEPRECATIONS
    SecondPage second{PictureOf(gdk_pixbuf_animation_iter_get_pixbuf(iter)),
                      ConvertedByIlbm(album, folder.path(), 2)};
    g_object_unref(iter);
    g_object_unref(animation);
    return second;
}

// A CAT whose pages differ in size: every frame has page 1's size, a smaller page at
// its top left on transparent pixels.
TEST_F(PixbufLoader, PagesOfAnotherSizeSitAtTheTopLeftOfTheirFrames) {
    const SecondPage second = SecondPageOfAlbum(folder_, ILBM_SAMPLE, "rgb24-16x16-stored.iff");
    ASSERT_TRUE(second.page);
    const Picture& frame = second.frame;
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 200);
    ASSERT_EQ(frame.channels, 4);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const uint8_t* pixel = &frame.samples[(size_t(y) * 320 + size_t(x)) * 4];
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            if (x < 16 && y < 16) {
                const uint8_t* expected = &second.page->samples[(size_t(y) * 16 + size_t(x)) * 3];
                ASSERT_TRUE(std::equal(expected, expected + 3, pixel) && pixel[3] == 255);
            } else {
                ASSERT_EQ(pixel[3], 0);
            }
        }
    }
}

// A later page larger than page 1 gives its top left part, page 1's size.
TEST_F(PixbufLoader, LargerPagesGiveTheirTopLeftInTheirFrames) {
    const SecondPage second = SecondPageOfAlbum(folder_, "rgb24-16x16-stored.iff", ILBM_SAMPLE);
    ASSERT_TRUE(second.page);
    Picture expected{16, 16, 3, {}};
    for (size_t y = 0; y < 16; ++y) {
        const auto row = second.page->samples.begin() + long(y * 320 * 3);
        expected.samples.insert(expected.samples.end(), row, row + 16 * 3);
    }
    EXPECT_TRUE(second.frame == expected);
}

// gdk-pixbuf-thumbnailer, as file managers run it, makes a 128-pixel PNG of an ILBM
// file and of a CAT.
TEST_F(PixbufLoader, ThumbnailerMakesThumbnailsOfAnIlbmAndOfACat) {
    const std::string thumbnailer = FindProgram("gdk-pixbuf-thumbnailer");
    if (thumbnailer.empty()) GTEST_SKIP() << "gdk-pixbuf-thumbnailer is not installed";
    RunOptions options;
    options.setVariables = {std::string("GDK_PIXBUF_MODULE_FILE=") + ILBM_PIXBUF_LOADERS_CACHE};
    if (*ILBM_SANITIZER_PRELOAD != '\0') {
        options.setVariables.push_back(std::string("LD_PRELOAD=") + ILBM_SANITIZER_PRELOAD);
        options.setVariables.push_back("ASAN_OPTIONS=detect_leaks=0");  // the program's, not ours
    }
    for (const char* name : {ILBM_SAMPLE, CAT_SAMPLE}) {
        SCOPED_TRACE(name);
        const std::string out = folder_.File(std::string(name) + ".png");
        const ProgramRun run = RunProgram(thumbnailer, {"-s", "128", SamplePath(name), out}, options);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        GError* error = nullptr;
        const PixbufPtr thumbnail(gdk_pixbuf_new_from_file(out.c_str(), &error));
        ASSERT_NE(thumbnail, nullptr) << error->message;
        EXPECT_EQ(std::max(gdk_pixbuf_get_width(thumbnail.get()), gdk_pixbuf_get_height(thumbnail.get())), 128);
    }
}

// Every way of cutting a file short gives a GError, fed whole or in pieces.
TEST_F(PixbufLoader, TruncatedFilesGiveErrors) {
    for (const char* name : {"rgb24-10x10-byterun1.iff", "planes1-48x32-nocmap-stored.iff"}) {
        const std::vector<uint8_t> bytes = ReadWholeFile(SamplePath(name));
        for (size_t length = 0; length < bytes.size(); ++length) {
            SCOPED_TRACE(std::string(name) + " cut to " + std::to_string(length));
            const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(length));
            const PieceLoad load = LoadInPieces(cut, length % 2 == 0 ? 0 : 7);
            EXPECT_FALSE(load.picture);
            EXPECT_FALSE(load.error.empty());
        }
    }
}

// A page of no rows, whose BMHD arrives early: its size of 0 is not the viewer's
// "size only" and the load fails in words (found by the fuzz target).
TEST_F(PixbufLoader, PageOfNoRowsGivesAnError) {
    const std::vector<uint8_t> bytes = {
        'F', 'O', 'R', 'M', 0, 0, 0, 0x48, 'I', 'L', 'B', 'M', 'B', 'M', 'H', 'D', 0, 0, 0, 0x14,
        0, 3, 0, 0, 0, 0, 0, 0, 3, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 3, 'C', 'M', 'A', 'P', 0, 0, 0, 0x18,
        0, 0, 0, 0x0a, 0x1b, 0x2c, 0x14, 0x36, 0x58, 0x1e, 0x51, 0x84, 0x28, 0x6c, 0xb0, 0x32, 0x87,
        0xdc, 0x3c, 0xa3, 0x08, 0x46, 0xbe, 0x34, 'B', 'O', 'D', 'Y', 0, 0, 0, 0};
    for (size_t pieceBytes : {size_t{0}, size_t{1}}) {
        const PieceLoad load = LoadInPieces(bytes, pieceBytes);
        EXPECT_FALSE(load.picture);
        EXPECT_FALSE(load.error.empty());
    }
}

// Damaged bytes give a picture or a GError, never a crash; the same bytes give the same
// answer whole and in pieces.
TEST_F(PixbufLoader, FuzzedFilesGiveAPictureOrAnError) {
    std::mt19937 random(2126);
    const std::vector<std::string> names = {ILBM_SAMPLE, "ham6-256x256-byterun1.iff", CAT_SAMPLE,
                                            "rgb24-16x16-stored.iff", "ehb-131x131-cmap32-pchg.iff"};
    for (int round = 0; round < 150; ++round) {
        std::vector<uint8_t> bytes = ReadWholeFile(SamplePath(names[size_t(round) % names.size()]));
        const int changes = 1 + int(random() % 8);
        for (int i = 0; i < changes; ++i) {
            // Most changes land in the headers, where they matter most.
            const size_t limit = random() % 2 == 0 ? std::min<size_t>(bytes.size(), 64) : bytes.size();
            bytes[random() % limit] = uint8_t(random());
        }
        SCOPED_TRACE(round);
        const PieceLoad whole = LoadInPieces(bytes, 0);
        const PieceLoad pieces = LoadInPieces(bytes, 7);
        EXPECT_NE(whole.picture.has_value(), !whole.error.empty());
        EXPECT_EQ(whole.picture, pieces.picture);
    }
}

// A load that ends early, or one the viewer drops without closing, leaves no spooled
// file behind; neither does a finished or a refused one.
TEST_F(PixbufLoader, LeavesNoSpooledFile) {
    const std::string tmp = folder_.File("tmp");
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    setenv("TMPDIR", tmp.c_str(), 1);
    if (g_get_tmp_dir() != tmp) GTEST_SKIP() << "GLib read TMPDIR before this test: run it alone";
    const std::vector<uint8_t> bytes = ReadWholeFile(SamplePath(ILBM_SAMPLE));
    const PieceLoad finished = LoadInPieces(bytes, 0);
    EXPECT_TRUE(finished.picture) << finished.error;
    EXPECT_FALSE(LoadInPieces(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 500), 0).picture);
    // Refused by both modules: a compression neither knows.
    const std::string refused = folder_.Write("refused.iff", Form({BmhdChunk(Shape(16, 1, 1, 7)), Chunk("BODY", Bytes(2, 0))}));
    EXPECT_FALSE(LoadFile(refused));
    GdkPixbufLoader* dropped = gdk_pixbuf_loader_new();
    ASSERT_TRUE(gdk_pixbuf_loader_write(dropped, bytes.data(), bytes.size() - 10, nullptr));
    EXPECT_EQ(FolderEntries(tmp).size(), 1u);  // the spooled bytes, while the load lasts
    gdk_pixbuf_loader_close(dropped, nullptr);
    g_object_unref(dropped);
    EXPECT_TRUE(FolderEntries(tmp).empty());
}

}  // namespace
}  // namespace test
