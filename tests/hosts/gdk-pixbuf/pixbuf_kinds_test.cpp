// Every kind of file the picture module reads, named so that only its first bytes tell
// what it is: gdk-pixbuf picks the loader for it, which gives `ilbm convert`'s pixels and
// the first page's size, early wherever its BMHD is at hand. Through the first module
// the loader is picked too, and the module's refusal stands.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/hosts/gdk-pixbuf/pixbuf_pictures.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/samples.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/run_program.h"

namespace test {
namespace {

struct KindCase {
    const char* name;
    Bytes file;        // or empty, with sample naming the file
    const char* sample;
    int width, height;
    bool sizeEarly;    // size-prepared before the last byte
};

Bytes Page(const char* type, std::initializer_list<Bytes> chunks) { return Container("FORM", type, chunks); }

// Bytes a page passes over, so that the file outgrows what GdkPixbufLoader holds back
// to choose its loader, and the time of the size shows.
Bytes Filler() { return Chunk("ANNO", Bytes(6000, 'x')); }

Bytes Dgbl(uint16_t width, uint16_t height) {
    return Chunk("DGBL", Concat({Be16(width), Be16(height), Be16(0), Bytes{1, 1}}));
}

const std::vector<uint32_t> FOUR = {0x000000, 0xC80A0A, 0x0AC80A, 0xFAFAFA};

Bytes TwoPlaneBody() { return Chunk("BODY", Bytes{0xF0, 0x0F, 0xFF, 0x00, 0x12, 0x34, 0x56, 0x78}); }

std::vector<KindCase> Cases() {
    const Bytes rgbn = Chunk("BODY", Bytes{0xF0, 0x03, 0x0F, 0x12, 0x12, 0xB0, 0x05});
    const Bytes rgb8 = Chunk("BODY", Bytes{0x10, 0x20, 0x30, 4, 0xFF, 0x80, 0x01, 0x81, 1, 2, 3, 0, 0, 0, 5});
    Bytes deepPixels(18);
    for (size_t i = 0; i < deepPixels.size(); ++i) deepPixels[i] = uint8_t(40 + 11 * i);
    const Bytes deepElements = Chunk("DPEL", Concat({Be32(3), Be16(1), Be16(8), Be16(2), Be16(8), Be16(3), Be16(8)}));
    return {
        {"AcbmSample", {}, "acbm-320x200-3planes.acbm", 320, 200, true},
        {"PbmSample", {}, "pbm-380x133-byterun1.iff", 380, 133, true},
        {"Rgbn", Page("RGBN", {BmhdChunk(Shape(5, 2, 13, 4)), Filler(), rgbn}), nullptr, 5, 2, true},
        {"Rgb8", Page("RGB8", {BmhdChunk(Shape(5, 2, 25, 4)), Filler(), rgb8}), nullptr, 5, 2, true},
        // DEEP has no BMHD: its size comes with the whole file.
        {"Deep", Page("DEEP", {Dgbl(3, 2), deepElements, Filler(), Chunk("DBOD", deepPixels)}), nullptr, 3, 2,
         false},
        {"ListPropGivesTheBmhd",
         Container("LIST", "ILBM", {Container("PROP", "ILBM", {BmhdChunk(Shape(16, 2, 2)), CmapChunk(FOUR)}),
                                    Page("ILBM", {Filler(), TwoPlaneBody()})}),
         nullptr, 16, 2, true},
        {"ListPagesOwnBmhdBeforeThePropsOne",
         Container("LIST", "ILBM", {Container("PROP", "ILBM", {BmhdChunk(Shape(64, 9, 2)), CmapChunk(FOUR)}),
                                    Page("ILBM", {BmhdChunk(Shape(16, 2, 2)), Filler(), TwoPlaneBody()})}),
         nullptr, 16, 2, true},
        {"ListPropOfAnotherTypeIsNotThePages",
         Container("LIST", "ILBM", {Container("PROP", "PBM ", {BmhdChunk(Shape(64, 9, 8))}),
                                    Page("ILBM", {BmhdChunk(Shape(16, 2, 2)), CmapChunk(FOUR), Filler(),
                                                  TwoPlaneBody()})}),
         nullptr, 16, 2, true},
        {"CatFirstPictureAfterASound",
         Container("CAT ", "    ", {Page("8SVX", {Chunk("BMHD", Bytes(20, 1))}),
                                     Page("ILBM", {BmhdChunk(Shape(16, 2, 2)), CmapChunk(FOUR), Filler(),
                                                   TwoPlaneBody()})}),
         nullptr, 16, 2, true},
        // The two modules number a CAT's pages differently when its first picture is no
        // ILBM: its size comes with the whole file.
        {"CatOfPbm",
         Container("CAT ", "PBM ", {Page("PBM ", {BmhdChunk(Shape(3, 2, 8)), CmapChunk(FOUR), Filler(),
                                                  Chunk("BODY", Bytes{1, 2, 3, 0, 3, 2, 1, 0})})}),
         nullptr, 3, 2, false},
    };
}

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

class PixbufPictureKinds : public ::testing::TestWithParam<KindCase> {
protected:
    void SetUp() override {
        SKIP_WITHOUT_SAMPLES();
        UsePrivateLoadersCache();
    }
    TempDir folder_;
};

TEST_P(PixbufPictureKinds, AreTakenByTheLoaderWithIlbmConvertsPixels) {
    const KindCase& c = GetParam();
    const Bytes bytes = c.sample != nullptr ? ReadWholeFile(SamplePath(c.sample)) : c.file;
    const std::string path = folder_.Write("picture.bin", bytes);
    const std::optional<Picture> expected = ConvertedByIlbm(path, folder_.path());
    std::string message;
    const std::optional<Picture> loaded = LoadFile(path, &message);
    if (!expected) {  // the first module's refusal, through the loader
        EXPECT_FALSE(loaded);
        EXPECT_NE(message.find("the ILBM filter module cannot read page 1"), std::string::npos) << message;
        return;
    }
    ASSERT_TRUE(loaded) << message;
    EXPECT_TRUE(*loaded == *expected);
    EXPECT_EQ(loaded->width, c.width);
    EXPECT_EQ(loaded->height, c.height);
    for (size_t pieceBytes : {size_t{1}, size_t{7}}) {
        SCOPED_TRACE(pieceBytes);
        const PieceLoad load = LoadInPieces(bytes, pieceBytes);
        ASSERT_TRUE(load.picture) << load.error;
        EXPECT_TRUE(*load.picture == *expected);
        EXPECT_EQ(load.sizeWidth, c.width);
        EXPECT_EQ(load.sizeHeight, c.height);
        EXPECT_EQ(load.bytesBeforeSize < bytes.size(), c.sizeEarly) << load.bytesBeforeSize;
    }
    gint width = 0, height = 0;
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path.c_str(), &width, &height);
    ASSERT_NE(format, nullptr);
    gchar* formatName = gdk_pixbuf_format_get_name(format);
    EXPECT_STREQ(formatName, "ilbm");
    g_free(formatName);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PixbufPictureKinds, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
