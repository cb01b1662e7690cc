// The page header, colour map and BODY header, and what PrepareWriteInfo announces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ilbm/write/write_messages.h"
#include "ilbm/write/write_state.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/write_fixture.h"

namespace {

using test::Be32;
using test::Bytes;
using test::Concat;
using test::Text;

TEST(PrepareWriteInfo, AnnouncesThePage) {
    struct Case {
        int32_t bitmapBits;
        int32_t requestBits;
        int32_t width;
        uint32_t flags;
        int32_t colorKind;
        uint32_t saveFlags;
        int32_t planeRowBytes;
        int32_t encodedRowBytes;
    };
    for (const Case& c : {Case{24, 24, 100, 0x25, 1, 0x1025, 14, 336},
                          Case{8, 8, 100, 0x25, 0, 0x25, 14, 112},
                          Case{1, 1, 17, 0, 0, 0, 4, 4},
                          Case{24, 8, 16, 0, 1, 0, 2, 16},
                          Case{4, 4, 0, 0, 0, 0, 0, 0}}) {
        HostBitmap bitmap{};
        bitmap.width = c.width;
        bitmap.height = 7;
        bitmap.bitsPerPixel = c.bitmapBits;
        SaveRequest request{};
        request.bitmap = &bitmap;
        request.bitsPerPixel = c.requestBits;
        request.format = FORMAT_ILBM_CAT;
        request.flags = c.flags;
        FormatInfo info{};
        ASSERT_EQ(PrepareWriteInfo(&request, &info), 1);
        EXPECT_EQ(info.colorKind, c.colorKind);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, 7);
        EXPECT_EQ(info.format, FORMAT_ILBM_CAT);
        EXPECT_EQ(info.saveFlags, c.saveFlags);
        EXPECT_EQ(info.bitsPerPixel, c.requestBits);
        EXPECT_EQ(info.planeRowBytes, c.planeRowBytes);
        EXPECT_EQ(info.encodedRowBytes, c.encodedRowBytes);
        EXPECT_EQ(info.colorOrder, 0);
        EXPECT_EQ(info.rowsPerStrip, 0);
        EXPECT_EQ(request.flags, c.flags);
    }
}

// The header starts where the file is positioned, and the FORM size is a gap.
TEST(WritePageHeader, WritesFormAndBmhdAtTheCurrentPosition) {
    test::WritePageFixture page(1, 16, 2);
    test::WriteFile file(Concat({Text("CAT "), Be32(0), Text("ILBM")}));
    ASSERT_EQ(WritePageHeader(file.handle(), &page.info), 1);
    EXPECT_EQ(page.state.formStart, 12);
    EXPECT_EQ(file.Position(), 12 + 40);
    const Bytes content = file.Content();
    ASSERT_EQ(content.size(), 52u);
    EXPECT_EQ(Bytes(content.begin() + 12, content.begin() + 16), Text("FORM"));
    EXPECT_EQ(Bytes(content.begin() + 20, content.end()),
              Concat({Text("ILBM"), Text("BMHD"), Be32(20),
                      {0x00, 0x10, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
                       0x01, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x10, 0x00, 0x02}}));
}

// xAspect and yAspect describe a pixel, and a host's bitmap has square ones,
// whatever the image's shape.
TEST(WritePageHeader, AspectBytesSaySquarePixels) {
    struct Case {
        int32_t width, height;
    };
    for (const Case& c : {Case{640, 480}, Case{320, 200}, Case{300, 300}, Case{65535, 1},
                          Case{100, 0}, Case{0, 100}}) {
        test::WritePageFixture page(8, c.width, c.height);
        test::WriteFile file;
        ASSERT_EQ(WritePageHeader(file.handle(), &page.info), 1);
        const Bytes content = file.Content();
        ASSERT_EQ(content.size(), 40u);
        EXPECT_EQ(content[20 + 14], 1) << c.width << " x " << c.height;
        EXPECT_EQ(content[20 + 15], 1) << c.width << " x " << c.height;
        EXPECT_EQ(content[20 + 8], 8);
    }
}

Bytes ColorTable(const std::vector<Bytes>& entries) {
    Bytes table(8, 0xCC);  // the header is never read
    for (const Bytes& entry : entries) table.insert(table.end(), entry.begin(), entry.end());
    return table;
}

TEST(WriteColorMap, EntriesAreWrittenRedGreenBlue) {
    test::WritePageFixture page(1, 16);
    test::WriteFile file;
    const Bytes table = ColorTable({{0x10, 0x20, 0x30, 0x00}, {0xFF, 0xFE, 0xFD, 0x99}});
    ASSERT_EQ(WriteColorMap(file.handle(), &page.info,
                            reinterpret_cast<const HostColorTable*>(table.data())),
              1);
    EXPECT_EQ(file.Content(),
              Concat({Text("CMAP"), Be32(6), {0x30, 0x20, 0x10, 0xFD, 0xFE, 0xFF}}));
}

TEST(WriteColorMap, EightBitsWriteAllEntriesAndTrueColourNone) {
    Bytes table(8 + 256 * 4);
    for (size_t i = 8; i < table.size(); ++i) table[i] = uint8_t(i);
    for (int32_t bits : {8, 24}) {
        test::WritePageFixture page(bits, 16);
        test::WriteFile file;
        ASSERT_EQ(WriteColorMap(file.handle(), &page.info,
                                reinterpret_cast<const HostColorTable*>(table.data())),
                  1);
        const Bytes content = file.Content();
        if (bits == 24) {
            EXPECT_TRUE(content.empty());
            continue;
        }
        ASSERT_EQ(content.size(), 8u + 768u);
        EXPECT_EQ(Bytes(content.begin(), content.begin() + 8), Concat({Text("CMAP"), Be32(768)}));
        const uint8_t* last = table.data() + 8 + 255 * 4;
        EXPECT_EQ(Bytes(content.end() - 3, content.end()), (Bytes{last[2], last[1], last[0]}));
    }
}

// A true-colour page: the BODY header follows the BMHD directly, at formStart + 40.
TEST(BeginBody, BodyDataStartsAfterTheSkippedSize) {
    test::WritePageFixture page(24, 16);
    test::WriteFile file({0x00, 0x00});
    page.state.bodyBytesWritten = 99;
    ASSERT_EQ(WritePageHeader(file.handle(), &page.info), 1);
    ASSERT_EQ(WriteColorMap(file.handle(), &page.info, nullptr), 1);
    ASSERT_EQ(BeginBody(file.handle(), &page.info), 1);
    EXPECT_EQ(page.state.bodyStart, 2 + 40 + 8);
    EXPECT_EQ(page.state.bodyBytesWritten, 0);
    const Bytes content = file.Content();
    ASSERT_EQ(content.size(), 2u + 44u);
    EXPECT_EQ(Bytes(content.begin() + 42, content.end()), Text("BODY"));
}

// A handle that takes no writes: every part of the header reports it.
TEST(PageHeaderWriters, FailedWritesAnswerPageNotWritten) {
    test::WritePageFixture page(1, 16);
    test::WriteFile file({}, /*readOnly=*/true);
    const Bytes table = ColorTable({{0, 0, 0, 0}, {0, 0, 0, 0}});
    EXPECT_EQ(WritePageHeader(file.handle(), &page.info), -1);
    EXPECT_EQ(WriteColorMap(file.handle(), &page.info,
                            reinterpret_cast<const HostColorTable*>(table.data())),
              -1);
    EXPECT_EQ(BeginBody(file.handle(), &page.info), -1);
    EXPECT_EQ(WritePageHeader(-1, &page.info), -1);
}

}  // namespace
