// Saving a page into a multi-page file: appended, then placed in front of, or
// in place of, a page.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

#include "tests/support/multipage_files.h"
#include "tests/support/multipage_host.h"

namespace {

using test::Bytes;
using test::PagePicture;

// With both flags set, replacing wins: the seven BOTH rows in the table below expect the same
// orders as the seven SAVE_PAGE_REPLACE rows.
constexpr uint32_t BOTH = SAVE_PAGE_REPLACE | SAVE_PAGE_INSERT;

// P1, P2, P3 and the new page N; noise keeps ByteRun1 from shrinking them.
struct PageSet {
    // Becomes part of the generated test name, so it may hold only characters that GoogleTest
    // accepts there.
    const char* name;
    // The position matters: PartsOf gives the first three the digits 1 to 3 and the fourth the
    // letter N.
    PagePicture pages[4];
};

constexpr PagePicture SMALL_A{16, 5, 1, 11}, SMALL_B{32, 3, 2, 12}, SMALL_C{16, 9, 1, 13},
    SMALL_N{16, 4, 1, 14};
constexpr PagePicture LARGE_A{64, 40, 4, 21}, LARGE_B{96, 40, 8, 22}, LARGE_C{48, 30, 5, 23},
    LARGE_N{80, 30, 6, 24};

// The mixed sets make the new page much shorter or much longer than the first page, so a
// replacement has to shrink the file in one case and grow it in the other.
constexpr PageSet PAGE_SETS[] = {
    {"AllSmall", {SMALL_A, SMALL_B, SMALL_C, SMALL_N}},
    {"AllLarge", {LARGE_A, LARGE_B, LARGE_C, LARGE_N}},
    {"SmallNewPage", {LARGE_A, SMALL_B, LARGE_C, SMALL_N}},
    {"LargeNewPage", {SMALL_A, SMALL_B, LARGE_C, LARGE_N}},
};

// One way to save page N into a file that holds pages 1, 2 and 3.
struct Placement {
    int32_t pageNumber;
    uint32_t flags;
    const char* order;  // the pages afterwards: 1, 2, 3 and N
};

// Number 0 acts like 1. Numbers past the end and -1 mean the last page when replacing, so 4 gives
// "12N", but the end of the file when inserting, so 4 gives "123N". Inserting at 3 puts N in front
// of page 3.
constexpr Placement PLACEMENTS[] = {
    {0, SAVE_PAGE_REPLACE, "N23"},  {1, SAVE_PAGE_REPLACE, "N23"},  {2, SAVE_PAGE_REPLACE, "1N3"},
    {3, SAVE_PAGE_REPLACE, "12N"},  {4, SAVE_PAGE_REPLACE, "12N"},  {5, SAVE_PAGE_REPLACE, "12N"},
    {-1, SAVE_PAGE_REPLACE, "12N"}, {0, SAVE_PAGE_INSERT, "N123"},  {1, SAVE_PAGE_INSERT, "N123"},
    {2, SAVE_PAGE_INSERT, "1N23"},  {3, SAVE_PAGE_INSERT, "12N3"},  {4, SAVE_PAGE_INSERT, "123N"},
    {5, SAVE_PAGE_INSERT, "123N"},  {-1, SAVE_PAGE_INSERT, "123N"}, {0, BOTH, "N23"},
    {1, BOTH, "N23"},               {2, BOTH, "1N3"},               {3, BOTH, "12N"},
    {4, BOTH, "12N"},               {5, BOTH, "12N"},               {-1, BOTH, "12N"},
};

// What each letter of an order stands for: its bytes and its image.
struct Parts {
    // May hold letters that `images` lacks; these stand for members that are no pages.
    std::map<char, Bytes> bytes;
    std::map<char, PagePicture> images;

    // Joins the members named by `order` into a container. A letter that was never set would add
    // an empty member without any error, so a test must fill in its extra letters before calling
    // this.
    Bytes File(const char* order) {
        std::vector<Bytes> members;
        for (const char* part = order; *part != '\0'; ++part) members.push_back(bytes[*part]);
        return test::CatOf(members);
    }
    // Gives the pictures the reader should find. Letters without an image are passed over, so
    // "12X3N" yields the four pages 1, 2, 3 and N.
    std::vector<PagePicture> Pages(const char* order) {
        std::vector<PagePicture> pages;
        for (const char* part = order; *part != '\0'; ++part) {
            // Tests with count() because operator[] would create a blank picture for X or T and
            // expect it as a page.
            if (images.count(*part) != 0) pages.push_back(images[*part]);
        }
        return pages;
    }
};

// Encodes the four pages of a set once. N gets bytes as well as an image: the image goes into the
// save, the bytes into the expected file.
Parts PartsOf(const PageSet& set) {
    Parts parts;
    const char names[] = {'1', '2', '3', 'N'};
    for (int i = 0; i < 4; ++i) {
        parts.bytes[names[i]] = test::PageBytes(set.pages[i]);
        parts.images[names[i]] = set.pages[i];
    }
    return parts;
}

// Combines 4 page sets with 21 placements, which makes 84 tests.
class PlacementTable : public testing::TestWithParam<std::tuple<PageSet, Placement>> {};

TEST_P(PlacementTable, PutsTheNewPageInItsPlace) {
    const auto& [set, placement] = GetParam();
    Parts parts = PartsOf(set);
    test::TempDir dir;
    // Only the old pages are written directly; N has to get into the file through the save.
    const std::string path = dir.Write("pages.iff", parts.File("123"));
    ASSERT_EQ(test::SaveImage(path, parts.images['N'], FORMAT_ILBM_CAT, placement.flags,
                              placement.pageNumber),
              1);
    const Bytes file = test::ReadWholeFile(path);
    // Compares the entire file, so pages that merely moved must also keep each of their bytes.
    EXPECT_EQ(file, parts.File(placement.order));
    EXPECT_EQ(test::CatSizeField(file), file.size() - 8);
    EXPECT_TRUE(test::PagesAre(path, parts.Pages(placement.order)));
}

INSTANTIATE_TEST_SUITE_P(
    PageNumbersAndFlags, PlacementTable,
    testing::Combine(testing::ValuesIn(PAGE_SETS), testing::ValuesIn(PLACEMENTS)),
    [](const testing::TestParamInfo<PlacementTable::ParamType>& info) {
        const Placement& placement = std::get<1>(info.param);
        // The flags are compared as whole values, so the combination gets a label of its own.
        const char* flags = placement.flags == BOTH                ? "Both"
                            : placement.flags == SAVE_PAGE_REPLACE ? "Replace"
                                                                   : "Insert";
        // A minus sign is not allowed in a test name. The only negative number in the table is -1,
        // so a fixed word keeps the names distinct, as in AllSmall_InsertMinus1.
        const std::string number = placement.pageNumber < 0 ? "Minus1"
                                                            : std::to_string(placement.pageNumber);
        return std::string(std::get<0>(info.param).name) + "_" + flags + number;
    });

// A page whose last chunk has an odd length: the FORM's size field is odd and
// that chunk's pad byte is the FORM's pad byte.
Bytes WithOddSizeField(Bytes page) {
    // Three bytes of text make a chunk of 8 + 3 + 1 = 12 bytes, the last of them the pad byte.
    const Bytes note = test::Chunk("ANNO", test::Text("odd"));
    page.insert(page.end(), note.begin(), note.end());
    // Takes off the 8 bytes of id and size field and the pad byte. A page of 100 bytes grows to
    // 112 and states 103; a walk must round that up to 104 to land on the next member.
    const Bytes field = test::Be32(uint32_t(page.size() - 8 - 1));
    // The size field lies in bytes 4 to 7, right after the id.
    std::copy(field.begin(), field.end(), page.begin() + 4);
    return page;
}

// A member X that is no page, in P1 P2 X P3; P2's size field is odd.
TEST(PlacementAmongOtherMembers, MovesThemAlongAndNeverCountsThem) {
    // Three ways of not being a page: a FORM of another type, a chunk with a pad byte, and an
    // empty chunk of just 8 bytes. The last one is followed by P3 here, so it must not end the
    // walk.
    const Bytes others[] = {
        test::Container("FORM", "8SVX", {test::Chunk("VHDR", Bytes(20, 7))}),
        test::Chunk("ANNO", test::Text("three")),
        Bytes{'J', 'U', 'N', 'K', 0, 0, 0, 0},
    };
    // Replacing page 2 gives "1XN3": N goes directly in front of page 3, behind X, and not into
    // the gap that page 2 left. Without flags the page is appended whatever its number.
    const Placement cases[] = {{2, SAVE_PAGE_REPLACE, "1XN3"}, {3, SAVE_PAGE_REPLACE, "12XN"},
                               {3, SAVE_PAGE_INSERT, "12XN3"}, {1, SAVE_PAGE_REPLACE, "N2X3"},
                               {-1, SAVE_PAGE_INSERT, "12X3N"}, {0, 0, "12X3N"}};
    for (const Bytes& other : others) {
        Parts parts = PartsOf(PAGE_SETS[2]);
        // Has to happen before the file is built, because File copies these bytes into both the
        // input and the expected result.
        parts.bytes['2'] = WithOddSizeField(parts.bytes['2']);
        // X gets no image, so Pages leaves it out of the pages expected.
        parts.bytes['X'] = other;
        for (const Placement& c : cases) {
            // The first four bytes are the member's id, which tells the three kinds apart in a
            // failure message.
            SCOPED_TRACE(std::string(other.begin(), other.begin() + 4) + " " + c.order);
            test::TempDir dir;
            const std::string path = dir.Write("pages.iff", parts.File("12X3"));
            ASSERT_EQ(test::SaveImage(path, parts.images['N'], FORMAT_ILBM_CAT, c.flags,
                                      c.pageNumber),
                      1);
            const Bytes file = test::ReadWholeFile(path);
            EXPECT_EQ(file, parts.File(c.order));
            EXPECT_TRUE(test::PagesAre(path, parts.Pages(c.order)));
        }
    }
}

// An empty chunk ending the container is an 8-byte tail the reader stops at.
TEST(PlacementAmongOtherMembers, SavesIntoAFileEndingInAnEightByteTail) {
    // Appending puts N behind T, which then counts as an ordinary empty chunk. Replacing the last
    // page does the same and gives "12TN". If a page still follows N, T stays at the end.
    const Placement cases[] = {{0, 0, "123TN"},
                               {1, SAVE_PAGE_INSERT, "N123T"},
                               {2, SAVE_PAGE_REPLACE, "1N3T"},
                               {3, SAVE_PAGE_REPLACE, "12TN"}};
    Parts parts = PartsOf(PAGE_SETS[2]);
    // The stated size of 0 agrees with the 8 bytes present, so a later walk steps over T and finds
    // a page behind it.
    parts.bytes['T'] = {'J', 'U', 'N', 'K', 0, 0, 0, 0};
    for (const Placement& c : cases) {
        SCOPED_TRACE(c.order);
        test::TempDir dir;
        const std::string path = dir.Write("pages.iff", parts.File("123T"));
        // Makes sure the reader sees three pages before the save, so a later mismatch comes from
        // the save itself.
        ASSERT_TRUE(test::PagesAre(path, parts.Pages("123")));
        ASSERT_EQ(test::SaveImage(path, parts.images['N'], FORMAT_ILBM_CAT, c.flags, c.pageNumber),
                  1);
        EXPECT_EQ(test::ReadWholeFile(path), parts.File(c.order));
        EXPECT_TRUE(test::PagesAre(path, parts.Pages(c.order)));
    }
}

// A tail whose size field runs past the file: the reader stops at it, but a page
// appended after it could not be found again, so the save fails and changes nothing.
TEST(PlacementAmongOtherMembers, RefusesToAppendAfterATailThatClaimsMoreBytes) {
    Parts parts = PartsOf(PAGE_SETS[2]);
    // States 100 bytes that do not exist. With a page behind it, a walk would follow that size
    // instead of stopping at the page's start.
    parts.bytes['T'] = {'J', 'U', 'N', 'K', 0, 0, 0, 100};
    // Inserting and replacing at page 1 are refused as well, although N would not go behind the
    // tail there.
    for (uint32_t flags : {0u, SAVE_PAGE_INSERT, SAVE_PAGE_REPLACE}) {
        SCOPED_TRACE(flags);
        test::TempDir dir;
        const std::string path = dir.Write("pages.iff", parts.File("123T"));
        const Bytes before = test::ReadWholeFile(path);
        ASSERT_TRUE(test::PagesAre(path, parts.Pages("123")));
        EXPECT_EQ(test::SaveImage(path, parts.images['N'], FORMAT_ILBM_CAT, flags, 1), -7);
        EXPECT_EQ(test::ReadWholeFile(path), before);
    }
}

// The 1-bit 16 × 2 page of black and white, top row 0, second row 1 0 1 0 ...
std::unique_ptr<test::SaveHost> BlackAndWhitePage() {
    auto host = std::make_unique<test::SaveHost>(16, 2, 1);
    // Setting each even column makes the second row 1 0 1 0 ..., which packs into two bytes of
    // 0xAA.
    for (int32_t x = 0; x < 16; x += 2) host->SetPixel(x, 1, 1);
    host->SetColor(0, 0x000000);
    host->SetColor(1, 0xffffff);
    return host;
}

TEST(NewMultiPageFile, IsTheContainerHeaderAndThePage) {
    // The sizes add up from the inside: the FORM holds 4 + 28 + 14 + 12 = 58 = 0x3A bytes, and the
    // container 4 + 8 + 58 = 70 = 0x46. In the BODY, ByteRun1's 0xFF repeats the next byte twice,
    // so FF 00 is the top row and FF AA the second.
    const Bytes expected = test::Concat({
        test::Text("CAT "), {0x00, 0x00, 0x00, 0x46}, test::Text("ILBM"),
        test::Text("FORM"), {0x00, 0x00, 0x00, 0x3A}, test::Text("ILBM"),
        test::Text("BMHD"), {0x00, 0x00, 0x00, 0x14},
        {0x00, 0x10, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
         0x01, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x10, 0x00, 0x02},
        test::Text("CMAP"), {0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF},
        test::Text("BODY"), {0x00, 0x00, 0x00, 0x04, 0xFF, 0x00, 0xFF, 0xAA},
    });
    // With no file there yet, no page can be replaced or moved aside, so all three flag values
    // must create the same bytes.
    for (const uint32_t flags : {0u, SAVE_PAGE_REPLACE, SAVE_PAGE_INSERT}) {
        test::TempDir dir;
        const std::string path = dir.File("new.iff");
        const auto host = BlackAndWhitePage();
        SaveRequest request = host->Request(path.c_str(), FORMAT_ILBM_CAT);
        request.pageFlags = flags;
        request.pageNumber = 1;
        ASSERT_EQ(fltSave(&request), 1);
        EXPECT_EQ(test::ReadWholeFile(path), expected) << "page flags " << flags;
    }
}

TEST(AppendedPages, FollowTheLastMember) {
    test::TempDir dir;
    const std::string path = dir.File("grown.iff");
    const std::vector<PagePicture> pages = {SMALL_A, LARGE_B, SMALL_C};
    std::vector<Bytes> members;
    // Checks the file after each save, so a failure points at the page that caused it. The first
    // save creates the container.
    for (const PagePicture& page : pages) {
        ASSERT_EQ(test::SaveImage(path, page, FORMAT_ILBM_CAT), 1);
        members.push_back(test::PageBytes(page));
        EXPECT_EQ(test::ReadWholeFile(path), test::CatOf(members));
    }
    EXPECT_TRUE(test::PagesAre(path, pages));
}

}  // namespace
