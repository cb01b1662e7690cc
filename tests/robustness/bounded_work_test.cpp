// Bounded work on hostile files: a file of n bytes costs kernel calls in
// proportion to n plus the rows it delivers, and memory for one row of the page
// it claims, whatever its headers claim about heights, sizes or members.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "frame/filter_api.h"
#include "frame/protocol/format_info.h"
#include "tests/robustness/allocation_meter.h"
#include "tests/robustness/robustness_host.h"
#include "tests/support/ilbm_builder.h"
#include "tests/support/multipage_files.h"
#include "tests/support/multipage_host.h"

namespace {

using test::Bmhd;
using test::Bytes;

// Fits the 16-bit width and height of a BMHD, whose largest value is 65535. A plane row is then
// 64000 / 8 = 8000 bytes, so one plane of the page claims 8000 * 64000 = 512,000,000 bytes.
constexpr uint16_t HUGE_SIDE = 64000;

// Overwrites the four bytes at `at` with a big-endian size and leaves the length of the file
// alone. The caller's bytes stay as they were, since file is a copy; at + 4 must not exceed its
// size, which is not checked.
Bytes WithSizeField(Bytes file, size_t at, uint32_t size) {
    const Bytes field = test::Be32(size);
    std::copy(field.begin(), field.end(), file.begin() + std::ptrdiff_t(at));
    return file;
}

// A small stored page of two rows, 16 pixels wide, with a two-colour map.
Bytes SmallPage() { return test::NumberedPage(5, 2); }

// Read as ByteRun1, the body is a run of two zero bytes (0xff, 0x00), then a literal of two bytes
// (0x01) of which one is there. That is far less than the 8000 bytes a single plane row needs, so
// no row can be completed.
Bytes HugePage(uint8_t planes, uint8_t compression, const std::vector<uint32_t>* cmap = nullptr,
               const uint32_t* camg = nullptr) {
    Bmhd bmhd;
    bmhd.width = HUGE_SIDE;
    bmhd.height = HUGE_SIDE;
    bmhd.planes = planes;
    bmhd.compression = compression;
    return test::SimplePage(bmhd, Bytes{0xff, 0x00, 0x01, 0x02}, cmap, camg);
}

// No colour planes, but masking 1 adds a mask plane, so a row still takes 8000 file bytes. The
// body unpacks to 128 zero bytes (0x81 repeats the next byte 128 times) and ends within the first
// row.
Bytes MaskOnlyHugePage() {
    Bmhd bmhd;
    bmhd.width = HUGE_SIDE;
    bmhd.height = HUGE_SIDE;
    bmhd.planes = 0;
    bmhd.masking = 1;
    bmhd.compression = 1;
    return test::SimplePage(bmhd, Bytes{0x81, 0x00}, nullptr, nullptr);
}

// Rows of width 0 take no file bytes, so the empty BODY is enough for all 64000 of them. This is
// the case where the work grows with the rows delivered and not with the file.
Bytes EmptyRowsTallPage() {
    Bmhd bmhd;
    bmhd.width = 0;
    bmhd.height = HUGE_SIDE;
    return test::SimplePage(bmhd, Bytes{}, nullptr, nullptr);
}

// The BODY of SmallPage with another size field; the page's chunks are BMHD, CMAP, BODY.
Bytes SmallPageWithBodySize(uint32_t size) {
    const Bytes page = SmallPage();
    const size_t body = size_t(std::search(page.begin(), page.end(), std::begin("BODY"),
                                           std::end("BODY") - 1) - page.begin());
    // The size field follows the four characters of the id, hence body + 4.
    return WithSizeField(page, body + 4, size);
}

// Puts the false size on the chunk named by id. A BMHD is rebuilt from its real data, while
// another id goes between a valid BMHD and the BODY, so that the reader meets it before the rows.
Bytes SmallPageWithChunkSize(const char* id, uint32_t size) {
    Bmhd bmhd;
    bmhd.height = 2;
    const Bytes bmhdChunk = test::BmhdChunk(bmhd);
    // Drops the id and size, 8 bytes, and keeps the 20 data bytes, because ChunkWithSize writes a
    // header of its own.
    const Bytes bmhdData(bmhdChunk.begin() + 8, bmhdChunk.end());
    const Bytes rows(4, 0x5a);
    if (std::string(id) == "BMHD") {
        return test::Form({test::ChunkWithSize("BMHD", size, bmhdData), test::Chunk("BODY", rows)});
    }
    return test::Form({test::BmhdChunk(bmhd), test::ChunkWithSize(id, size, Bytes(6, 1)),
                       test::Chunk("BODY", rows)});
}

// One case with its expected answers. The two answers are separate because a page can be described
// and still fail to load: OnePlaneOverTinyBody gives 1 from fltInfo and -9 from fltLoad.
struct HostileFile {
    const char* name;
    Bytes file;
    int32_t infoAnswer;
    int32_t loadAnswer;
    int32_t rowsDelivered;
    int64_t rowBytes;  // one host row and one file row of the page as claimed
};

// The row of a claimed page: host row plus file row (mask plane included).
int64_t RowBytes(int64_t bitsPerPixel, int64_t planes, int64_t width) {
    return HostStride(bitsPerPixel, width) + planes * PlaneRowBytes(width);
}

// A size beyond the file is not always refused: a BODY claiming 0x7fffff00 bytes still delivers
// its two rows, while 0xfffffff0 gives -9. In the CAT cases page 1 itself is sound, and the member
// after it decides whether the file is accepted.
std::vector<HostileFile> HostileFiles() {
    const std::vector<uint32_t> cmap64(64, 0x102030u);
    const uint32_t ham = test::CAMG_HAM;
    const Bytes page = SmallPage();
    return {
        {"Planes255OverTinyBody", HugePage(255, 1), -11, -9, 0, RowBytes(255, 255, HUGE_SIDE)},
        {"Planes255OverTinyStoredBody", HugePage(255, 0), -11, -9, 0, RowBytes(255, 255, HUGE_SIDE)},
        {"TrueColorOverTinyBody", HugePage(24, 1), -11, -9, 0, RowBytes(24, 24, HUGE_SIDE)},
        {"Ham8OverTinyBody", HugePage(8, 1, &cmap64, &ham), -11, -9, 0, RowBytes(24, 8, HUGE_SIDE)},
        {"OnePlaneOverTinyBody", HugePage(1, 1), 1, -9, 0, RowBytes(1, 1, HUGE_SIDE)},
        {"MaskPlaneOnlyOverTinyBody", MaskOnlyHugePage(), 1, -9, 0, RowBytes(0, 1, HUGE_SIDE)},
        {"TallPageOfEmptyRows", EmptyRowsTallPage(), 1, 1, HUGE_SIDE, 0},
        {"FormSizeBeyondFile", WithSizeField(page, 4, 0x7ffffff0), -9, -9, 0, 0},
        {"BodySizeBeyondFile", SmallPageWithBodySize(0x7fffff00), 1, 1, 2, RowBytes(1, 1, 16)},
        {"BodySizeBeyondPositions", SmallPageWithBodySize(0xfffffff0), -9, -9, 0, 0},
        {"CmapSizeBeyondFile", SmallPageWithChunkSize("CMAP", 0x7ffffff0), -9, -9, 0, 0},
        {"BmhdSizeBeyondPositions", SmallPageWithChunkSize("BMHD", 0xfffffff0), -9, -9, 0, 0},
        {"CatMemberBeyondPositions",
         test::CatOf({page, test::ChunkWithSize("FORM", 0xffffffff, test::Text("ILBM"))}), -9, -9,
         0, 0},
        {"CatMemberBeyondFile", test::CatOf({page, test::ChunkWithSize("JUNK", 0x7fffff00, Bytes(4))}),
         1, 1, 2, RowBytes(1, 1, 16)},
    };
}

// GoogleTest calls this to print a parameter, so a failure shows the case's name and not the bytes
// of its file.
void PrintTo(const HostileFile& file, std::ostream* out) { *out << file.name; }

class BoundedWorkOnHostileFile : public testing::TestWithParam<HostileFile> {};

TEST_P(BoundedWorkOnHostileFile, AnswersWithWorkForTheFileAndMemoryForOneRow) {
    const HostileFile& c = GetParam();
    test::MemoryDir dir;
    const std::string path = dir.File("hostile.iff");
    test::WriteWholeFile(path, c.file);
    // The work counter and the meter start after the file is written, so preparing the case does
    // not count against the bounds.
    const test::KernelWork work;
    const test::AllocationMeter meter;
    HostFileInfo info{};
    EXPECT_EQ(test::FltInfoOf(path, 1, &info), c.infoAnswer);
    // The load runs even when the description was refused. There is no width to compute a stride
    // from then, so 0 is passed, which fits the refused cases as they expect no rows.
    const test::PageDigest loaded =
        test::LoadDigest(path, 1, c.infoAnswer == 1 ? HostStride(info.bitsPerPixel, info.width) : 0);
    EXPECT_EQ(loaded.answer, c.loadAnswer);
    EXPECT_EQ(loaded.rowsDelivered, c.rowsDelivered);
    const uint64_t n = c.file.size();
    // For TallPageOfEmptyRows n is 12 + 28 + 8 = 48, so the bound is 12 + 4 * 64000 + 64 = 256076
    // calls. OnePlaneOverTinyBody has n = 52 and no rows, which leaves 13 + 64 = 77.
    EXPECT_LE(work.ReadsAndSeeks(), n / 4 + 4 * uint64_t(c.rowsDelivered) + 64);
    // The bound has no term for the claimed height. With rowBytes 0 and n = 48 it is 96 + 65536 =
    // 65632 bytes, although that page claims 64000 rows.
    EXPECT_LE(meter.Seen().bytes, 8 * uint64_t(c.rowBytes) + 2 * n + 64 * 1024);
}

// GoogleTest accepts letters, digits and underscores in these names and needs them unique, so a
// new case must follow both rules.
INSTANTIATE_TEST_SUITE_P(BoundedWork, BoundedWorkOnHostileFile, testing::ValuesIn(HostileFiles()),
                         [](const testing::TestParamInfo<HostileFile>& info) {
                             return std::string(info.param.name);
                         });

// What a claimed height or chunk size changes in the memory a load takes: nothing.
uint64_t LoadAllocations(const Bytes& file, int64_t stride, test::PageDigest* digest) {
    test::MemoryDir dir;
    const std::string path = dir.File("page.iff");
    test::WriteWholeFile(path, file);
    // Opened after the file is written, so the load alone is measured. The digest's vectors use
    // the ordinary operator new and do not count.
    const test::AllocationMeter meter;
    *digest = test::LoadDigest(path, 1, stride);
    return meter.Seen().bytes;
}

TEST(BoundedWork, ClaimedHeightDoesNotChangeTheMemoryOfALoad) {
    test::PageDigest low;
    test::PageDigest tall;
    Bytes lowPage = HugePage(255, 1);
    // The offset passes the FORM header with its type (12), the BMHD id and size (8) and the width
    // (2). Bytes 22 and 23 held 0xfa 0x00.
    lowPage[12 + 8 + 2] = 0;  // BMHD h, big-endian: 64000 becomes 1
    lowPage[12 + 8 + 3] = 1;
    // Stride 0 is enough because both loads end before a row is delivered: four body bytes cannot
    // fill even one row of 255 planes.
    EXPECT_EQ(LoadAllocations(lowPage, 0, &low), LoadAllocations(HugePage(255, 1), 0, &tall));
    EXPECT_EQ(low.answer, -9);
    EXPECT_EQ(tall.answer, -9);
}

TEST(BoundedWork, ClaimedBodySizeDoesNotChangeTheMemoryOrTheRowsOfALoad) {
    test::PageDigest exact;
    test::PageDigest claimed;
    const int64_t stride = HostStride(1, 16);
    EXPECT_EQ(LoadAllocations(SmallPage(), stride, &exact),
              LoadAllocations(SmallPageWithBodySize(0x7fffff00), stride, &claimed));
    EXPECT_EQ(exact.answer, 1);
    // Compares the row hash, first row and palette as well as the answer, so the false size must
    // not change the pixels either.
    EXPECT_EQ(claimed, exact);
}

// Members of 8 and 12 bytes: chunks of size 0 and empty FORMs of another type.
Bytes TinyMembers(size_t count) {
    const Bytes empty = test::Concat({test::Text("JUNK"), test::Be32(0)});
    const Bytes emptyForm = test::Concat({test::Text("FORM"), test::Be32(4), test::Text("NONE")});
    Bytes members;
    // Members alternate between 8 and 12 bytes, 10 on average, so the reserve is exact for an even
    // count: a million members take 10,000,000 bytes.
    members.reserve(count * 10);
    for (size_t k = 0; k < count; ++k) {
        const Bytes& member = k % 2 == 0 ? empty : emptyForm;
        members.insert(members.end(), member.begin(), member.end());
    }
    return members;
}

constexpr size_t MANY_MEMBERS = 1'000'000;

class BoundedWorkOnManyMembers : public testing::Test {
protected:
    // Runs before each test, so the editing test changes a file of its own. The tiny members lie
    // between the two pages, and reaching page 2 means passing all of them.
    void SetUp() override {
        first_ = test::NumberedPage(3, 5);
        last_ = test::NumberedPage(4, 7);
        tiny_ = TinyMembers(MANY_MEMBERS);
        const Bytes file = test::CatOf({first_, tiny_, last_});
        bytes_ = file.size();
        path_ = dir_.File("many.iff");
        test::WriteWholeFile(path_, file);
    }

    // Reads and seeks of walks over every member, with room for the pages' own.
    uint64_t Walks(uint64_t walks) const { return walks * (2 * MANY_MEMBERS + bytes_ / 512) + 256; }

    test::MemoryDir dir_;
    std::string path_;
    uint64_t bytes_ = 0;
    // The parts are kept so that the editing test can put together the file it expects.
    Bytes first_;
    Bytes tiny_;
    Bytes last_;
};

TEST_F(BoundedWorkOnManyMembers, DescribingAndLoadingWalkTheMembersOnceEach) {
    test::WriteWholeFile(dir_.File("last.iff"), last_);
    // The same page loaded from a file of its own is the reference. This comes before KernelWork
    // is made, so its reads stay out of the count.
    const test::PageDigest lastAlone = test::DescribedLoadDigest(dir_.File("last.iff"), 1);
    const test::KernelWork work;
    const test::AllocationMeter meter;
    HostFileInfo info{};
    ASSERT_EQ(test::FltInfoOf(path_, 2, &info), 1);
    EXPECT_EQ(info.pageCount, 2);
    EXPECT_LE(work.ReadsAndSeeks(), Walks(1));
    EXPECT_EQ(test::LoadDigest(path_, 2, HostStride(info.bitsPerPixel, info.width)), lastAlone);
    // The count runs on from the description, so two walks cover both calls together.
    EXPECT_LE(work.ReadsAndSeeks(), Walks(2));
    EXPECT_LE(meter.Seen().count, 32u);  // nothing per member
}

TEST_F(BoundedWorkOnManyMembers, EditingWalksTheMembersAFewTimes) {
    const test::PagePicture added{16, 4, 1, 9};
    const test::KernelWork work;
    const test::AllocationMeter meter;
    // The new page goes in as page 2, directly before the old last page and after the tiny
    // members.
    ASSERT_EQ(test::SaveImage(path_, added, FORMAT_ILBM_CAT, SAVE_PAGE_INSERT, 2), 1);
    EXPECT_LE(work.ReadsAndSeeks(), Walks(3));
    DeleteRequest request{path_.c_str(), 1};
    ASSERT_EQ(fltDeletePage(&request), 1);
    // Still counted from before the save: six walks for the save and the deletion together.
    EXPECT_LE(work.ReadsAndSeeks(), Walks(6));
    EXPECT_LE(meter.Seen().count, 64u);
    // With the first page deleted, the million members that are not pages must remain byte for
    // byte and in place.
    EXPECT_EQ(test::ReadWholeFile(path_), test::CatOf({tiny_, test::PageBytes(added), last_}));
}

// Here the tiny members are chunks inside one page, ahead of its BMHD. The bound allows two calls
// for each chunk and 256 for the rest.
TEST(BoundedWork, ManyChunksBeforeTheBitmapHeaderAreWalkedOnce) {
    Bmhd bmhd;
    bmhd.height = 2;
    const Bytes file = test::Form({TinyMembers(MANY_MEMBERS), test::BmhdChunk(bmhd),
                                   test::Chunk("BODY", Bytes(4, 0x5a))});
    test::MemoryDir dir;
    const std::string path = dir.File("chunks.iff");
    test::WriteWholeFile(path, file);
    const test::KernelWork work;
    HostFileInfo info{};
    EXPECT_EQ(test::FltInfoOf(path, 1, &info), 1);
    EXPECT_EQ(info.height, 2);
    EXPECT_LE(work.ReadsAndSeeks(), 2 * MANY_MEMBERS + 256);
}

}  // namespace
